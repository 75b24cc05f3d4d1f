// SPDX-License-Identifier: MIT
// QorXmlObj's operations on one file, through the public interface only, as a
// host calls them.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "bench/runners.h"

namespace bench {
namespace {

const unsigned char KEY[16] = {0x51, 0x6F, 0x72, 0x58, 0x6D, 0x6C, 0x42, 0x65,
                               0x6E, 0x63, 0x68, 0x4B, 0x65, 0x79, 0x30, 0x31};

// Releases a tree outside the measured operations and waits for the
// release to finish, as Seconds does after a measured one.
void ReleaseSettled(IQorXMLObject* element) {
    element->Release();
    WaitForQuietHeap();
}

// Loads into a fresh element with `load`; the element on success, else null
// (released). The time and the heap of the load are recorded under `op`.
template <class Load>
IQorXMLObject* TimedLoad(const char* op, CRecorder& recorder, Load&& load) {
    IQorXMLObject* element = CreateQorXmlObjInstance();
    if (element == nullptr) {
        recorder.Fail(op, "no element");
        return nullptr;
    }
    int32_t result = 0;
    CHeapWatch watch;
    double seconds = Seconds([&] { result = load(element); });
    if (result != 1) {
        ReleaseSettled(element);
        recorder.Fail(op, "returned 0");
        return nullptr;
    }
    recorder.Memory(op, watch);
    recorder.Time(op, seconds);
    return element;
}

void MeasureSaves(const RunContext& context, IQorXMLObject* tree, CRecorder& recorder,
                  char*& hex) {
    QorString text;
    recorder.Time("GetXmlString", Seconds([&] { text = tree->GetXmlString(); }));
    recorder.Output("GetXmlString", text.size() * sizeof(QorChar));
    text = QorString();

    QorString path = WidePath(context.scratchPath);
    int32_t saved = 0;
    double seconds = Seconds([&] { saved = tree->SaveFile(path.c_str()); });
    struct stat info;
    if (saved == 1 && stat(context.scratchPath.c_str(), &info) == 0) {
        recorder.Time("SaveFile", seconds);
        recorder.Output("SaveFile", static_cast<size_t>(info.st_size));
    } else {
        recorder.Fail("SaveFile", "returned 0");
    }
    std::remove(context.scratchPath.c_str());

    seconds = Seconds([&] { hex = tree->GetEncryptedHex(KEY, sizeof KEY); });
    if (hex != nullptr) {
        recorder.Time("GetEncryptedHex", seconds);
        recorder.Output("GetEncryptedHex", std::strlen(hex));
    } else {
        recorder.Fail("GetEncryptedHex", "returned null");
    }
}

}  // namespace

void RunQorXmlObj(const RunContext& context, CRecorder& recorder) {
    QorString path = WidePath(context.input->path);
    IQorXMLObject* fromFile =
        TimedLoad("LoadFile", recorder, [&](IQorXMLObject* e) { return e->LoadFile(path.c_str()); });
    if (context.loadAndReleaseOnly) {
        if (fromFile != nullptr) recorder.Time("Release", Seconds([&] { fromFile->Release(); }));
        return;
    }
    const QorChar* text = context.utf16Text->c_str();
    IQorXMLObject* fromText =
        TimedLoad("LoadXml", recorder, [&](IQorXMLObject* e) { return e->LoadXml(text); });

    // The saves work on the file's tree; while LoadFile does not work yet,
    // on the one LoadXml built from the same text.
    IQorXMLObject* tree = fromFile != nullptr ? fromFile : fromText;
    if (fromFile != nullptr && fromText != nullptr) {
        // Both read the same document, whatever its encoding: a difference
        // means one of them decoded it wrongly, and the figures would
        // compare different work.
        if (context.verify && fromFile->IsEqual(fromText) != 1) {
            recorder.Fail("check", "LoadFile and LoadXml built different trees");
        }
        ReleaseSettled(fromText);
    }
    if (tree == nullptr) return;

    char* hex = nullptr;
    MeasureSaves(context, tree, recorder, hex);
    recorder.Time("Release", Seconds([&] { tree->Release(); }));

    if (hex != nullptr) {
        IQorXMLObject* decrypted = TimedLoad("LoadEncryptedHex", recorder, [&](IQorXMLObject* e) {
            return e->LoadEncryptedHex(hex, KEY, sizeof KEY);
        });
        if (decrypted != nullptr) ReleaseSettled(decrypted);
        QorXmlFreeString(hex);
    }
}

}  // namespace bench
