// SPDX-License-Identifier: MIT
// Element trees as files: the loader and the serialiser with the document
// file functions in place of an in-memory text.
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "element/element_object.h"
#include "element/guarded_call.h"
#include "element/strict_loader.h"
#include "element/tree_writer.h"
#include "element/tree_xml.h"
#include "element/unit_scan.h"
#include "encoding/byte_order_marks.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/codepages/code_page_conversion.h"
#include "platform/codepages/utf8_text.h"
#include "platform/memory/block_release.h"

namespace qor {

namespace {

// A UTF-16 file's text as UTF-8 bytes, for the strict pass to read as it
// reads a UTF-8 file: the text, as large as the file, then goes before the
// tree is made, so a load holds the smaller bytes and the tree at its peak
// instead of the text and the tree. False, with nothing made, when the
// bytes would not be smaller, or for a text that holds U+FFFD or a
// surrogate that is not half of a pair (the encoder writes U+FFFD for it),
// which would not decode to itself again.
bool EncodeAsUtf8(const WideString& text, DocumentBytes& raw) {
    if (text.empty() || text.size() > size_t(INT32_MAX / 2)) return false;
    const int units = int(text.size());
    size_t counted = 0;
    if (!platform::CountUtf8OfExactText(text.data(), text.size(), &counted)) return false;
    if (counted >= 2 * text.size()) return false;
    const int count = int(counted);
    // Without room for them the text is loaded as it is.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size_t(count) + 1]);
    if (!bytes) return false;
    char* const out = reinterpret_cast<char*>(bytes.get());
    if (platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.data(), units, out, count, nullptr,
                                      nullptr) != count) {
        return false;
    }
    bytes[size_t(count)] = 0;
    raw.bytes = std::move(bytes);
    raw.length = count;
    raw.codePage = platform::CP_UTF8;
    raw.encodingName = QOR_TEXT("UTF-8");
    return true;
}

void FreeFileBytes(void* bytes) { delete[] static_cast<unsigned char*>(bytes); }

// The file's bytes once the pass is done with them. A large file's block is
// given back on the release worker, as a large tree's blocks are, so that
// the load need not wait for the system to take its pages back.
void ReleaseFileBytes(DocumentBytes& raw) {
    void* block = raw.bytes.release();
    platform::ReleaseBlocksSoon(&block, 1, size_t(raw.length) + 1, FreeFileBytes);
}

}  // namespace

int32_t CImplQorXMLObject::LoadFile(const QorChar* path) {
    return GuardedCall(int32_t(0), [&]() -> int32_t {
        // The file step's records and the parse's go to the document's own
        // log, which ends with it; the element changes only once the text
        // has parsed and its root is found.
        CXmlDoc doc;
        DocumentBytes raw;
        if (!ReadDocumentFile(path, doc.docText, &doc.resultLog, &doc.docFlags, &raw)) return 0;
        if ((doc.docFlags & (BOM_UTF16LE | BOM_UTF16BE)) != 0 && EncodeAsUtf8(doc.docText, raw)) {
            WideString().swap(doc.docText);
        }
        if (raw.bytes) {
            // UTF-8 and the table code pages are read as they stand, with no
            // text made of them; only where the strict pass cannot tell are
            // they decoded after all.
            const unsigned char* bytes = raw.bytes.get();
            const unsigned char* end = bytes + raw.length;
            COwnedReference<CImplQorXMLObject> root;
            const StrictLoad outcome = raw.codePage == platform::CP_UTF8
                                           ? LoadStrictUtf8(bytes, end, root)
                                           : LoadStrictCodePage(raw.codePage, bytes, end, root);
            switch (outcome) {
            case StrictLoad::LOADED:
                MoveInLoadedRoot(*this, std::move(root));
                ReleaseFileBytes(raw);
                return 1;
            case StrictLoad::FAULT:
                ReleaseFileBytes(raw);
                return 0;
            case StrictLoad::UNSURE:
                break;
            }
            DecodeDocumentBytes(raw, doc.docText);
            raw.bytes.reset();
        }
        // The parse stops at a zero unit (a decoded file may hold one), and
        // an over-long text is never indexed.
        const WideString& text = doc.docText;
        if (text.size() > DOC_TEXT_LIMIT) return 0;
        const WideChar* begin = text.c_str();
        const size_t end = size_t(scan::FindEither(begin, begin + text.size(), WideChar(0), WideChar(0)) - begin);
        const int32_t result = LoadTextStrictFirst(*this, begin, begin + end);
        if (result >= 0) return result;
        if (!doc.ParseDocument()) return 0;
        return LoadParsedDocument(*this, doc);
    });
}

namespace {

// The serialised text on its way into the file, block by block. The first
// block is converted and written at once; once a text needs more, a second
// thread converts and writes the blocks while the tree is still being
// serialised, each from a copy, so the writer may fill its block again at
// once. Only conversion and the writes run there: the host's elements are
// asked for their names on the calling thread alone.
class CFileSink final : public CUnitSink {
public:
    explicit CFileSink(CUtf8DocumentWriter& writer) : documentWriter(writer) {}
    CFileSink(const CFileSink&) = delete;
    CFileSink& operator=(const CFileSink&) = delete;
    ~CFileSink() { Stop(); }

    bool Take(const WideChar* units, size_t count) override {
        if (!worker.joinable() && !(blocksTaken++ > 0 && StartWorker())) {
            return !failed && documentWriter.Write(units, count);
        }
        std::unique_lock<std::mutex> lock(mutex);
        // Once the thread is behind, the serialiser waits for two blocks,
        // so that neither side wakes the other for every block.
        if (spare.empty()) freed.wait(lock, [this] { return failed || spare.size() >= WAKE_BLOCKS; });
        if (failed) return false;
        WideString block = std::move(spare.back());
        spare.pop_back();
        lock.unlock();
        block.assign(units, count);
        lock.lock();
        queued.push_back(std::move(block));
        const bool wake = queued.size() == WAKE_BLOCKS;
        lock.unlock();
        if (wake) queuedMore.notify_one();
        return true;
    }

    // Waits until every block taken is written; false when one was not.
    bool Drain() {
        Stop();
        return !failed;
    }

private:
    // Blocks waiting or being written at most: the serialiser runs ahead of
    // the writes by as much.
    static constexpr size_t BLOCKS_IN_FLIGHT = 3;
    // Blocks a waiting side is woken for.
    static constexpr size_t WAKE_BLOCKS = 2;

    bool StartWorker() {
        try {
            spare.resize(BLOCKS_IN_FLIGHT);
            worker = std::thread([this] { WriteQueued(); });
        } catch (...) {
            // No thread (or no room for the blocks): written here, as the
            // first block was.
            spare.clear();
            return false;
        }
        return true;
    }

    void WriteQueued() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (queued.empty() && !stopping) {
                queuedMore.wait(lock, [this] { return stopping || failed || queued.size() >= WAKE_BLOCKS; });
            }
            if (failed || queued.empty()) return;
            WideString block = std::move(queued.front());
            queued.pop_front();
            lock.unlock();
            bool written = false;
            try {
                written = documentWriter.Write(block.data(), block.size());
            } catch (...) {
                // No room for the converted bytes: the save fails.
            }
            lock.lock();
            spare.push_back(std::move(block));
            if (!written) {
                failed = true;
                freed.notify_one();
            } else if (spare.size() == WAKE_BLOCKS) {
                freed.notify_one();
            }
        }
    }

    // Lets the worker write what is queued, then ends it.
    void Stop() {
        if (!worker.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        queuedMore.notify_one();
        worker.join();
    }

    CUtf8DocumentWriter& documentWriter;
    size_t blocksTaken = 0;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable queuedMore;  // the thread waits on it
    std::condition_variable freed;       // the serialiser waits on it
    std::deque<WideString> queued;
    std::vector<WideString> spare;
    bool stopping = false;
    bool failed = false;
};

}  // namespace

int32_t CImplQorXMLObject::SaveFile(const QorChar* path) {
    return GuardedCall(int32_t(0), [&]() -> int32_t {
        // The serialised text declares UTF-8 and the flags name no mark, so
        // the file is UTF-8 without one. It is converted and written as it
        // is made; the records go to a log that ends with the call.
        ResultLog resultLog;
        uint32_t flags = 0;
        CUtf8DocumentWriter writer(&resultLog, &flags);
        if (!writer.Open(path)) return 0;
        CFileSink sink(writer);
        const bool serialised = SerialiseTree(*this, sink);
        if (!sink.Drain() || !serialised) {
            writer.Abandon();
            return 0;
        }
        return writer.Commit() ? 1 : 0;
    });
}

}  // namespace qor
