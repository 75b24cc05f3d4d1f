// SPDX-License-Identifier: MIT
// The floor and the peers, each used the way its documentation shows a user
// loading a file and saving a tree to memory: default options, the library's
// own file reading, its own writer.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pugixml.hpp>

#include "bench/runners.h"

namespace bench {

// Reads the whole file without parsing it, the least work a load from disk can involve. The timed
// part covers opening, sizing, allocating, reading and closing; the buffer is declared outside it,
// so freeing it isn't timed.
void RunFloor(const RunContext& context, CRecorder& recorder) {
    std::unique_ptr<char[]> bytes;
    size_t got = 0;
    double seconds = Seconds([&] {
        std::FILE* file = std::fopen(context.input->path.c_str(), "rb");
        if (file == nullptr) return;
        std::fseek(file, 0, SEEK_END);
        long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        if (size > 0) {
            bytes.reset(new char[static_cast<size_t>(size)]);
            got = std::fread(bytes.get(), 1, static_cast<size_t>(size), file);
        }
        std::fclose(file);
    });
    // `got` is still 0 if the file couldn't be opened, so this one comparison with the manifest's
    // size covers that case as well as a file that has changed since the manifest was written.
    if (got != context.input->bytes) {
        recorder.Fail("read", "short read");
        return;
    }
    recorder.Time("read", seconds);
}

namespace {

// pugixml hands its output over in pieces, so each call has to append. The growth of `text` is
// part of the measured save.
struct CStringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

void RunPugixml(const RunContext& context, CRecorder& recorder) {
    // Allocated with new so that the destruction of the whole tree can be timed as a single
    // delete. Each path out of this function must delete it exactly once.
    auto* document = new pugi::xml_document;
    pugi::xml_parse_result result;
    // Made after the document object and just before the load, so the counts start from a quiet
    // heap and leave that object itself out.
    CHeapWatch watch;
    double seconds = Seconds([&] { result = document->load_file(context.input->path.c_str()); });
    if (!result) {
        recorder.Fail("pugixml.load", result.description());
        delete document;
        return;
    }
    // Read before any save runs, because the watch looks at the current heap figures and a save's
    // own allocations would be counted as the load's.
    recorder.Memory("pugixml.load", watch);
    recorder.Time("pugixml.load", seconds);
    if (context.loadAndReleaseOnly) {
        recorder.Time("pugixml.release", Seconds([&] { delete document; }));
        return;
    }
    {
        // The block frees the saved text before the next operation is measured.
        CStringWriter writer;
        recorder.Time("pugixml.save", Seconds([&] { document->save(writer); }));
        recorder.Output("pugixml.save", writer.text.size());
    }
    // To a file in the folder SaveFile writes to, with its default options.
    bool saved = false;
    const double saveSeconds =
        Seconds([&] { saved = document->save_file(context.scratchPath.c_str()); });
    if (saved) {
        recorder.Time("pugixml.save_file", saveSeconds);
    } else {
        recorder.Fail("pugixml.save_file", "returned false");
    }
    // Runs after a failed save too, so a partly written file doesn't stay behind.
    std::remove(context.scratchPath.c_str());
    recorder.Time("pugixml.release", Seconds([&] { delete document; }));
}

// Follows the same steps as RunPugixml, with a save to memory only. The document must outlive the
// printing and is deleted on every path.
void RunTinyxml2(const RunContext& context, CRecorder& recorder) {
    auto* document = new tinyxml2::XMLDocument;
    tinyxml2::XMLError result = tinyxml2::XML_SUCCESS;
    CHeapWatch watch;
    double seconds = Seconds([&] { result = document->LoadFile(context.input->path.c_str()); });
    if (result != tinyxml2::XML_SUCCESS) {
        recorder.Fail("tinyxml2.load", tinyxml2::XMLDocument::ErrorIDToName(result));
        delete document;
        return;
    }
    recorder.Memory("tinyxml2.load", watch);
    recorder.Time("tinyxml2.load", seconds);
    if (context.loadAndReleaseOnly) {
        recorder.Time("tinyxml2.release", Seconds([&] { delete document; }));
        return;
    }
    {
        // The printer collects the text in its own memory, which is gone by the time the release
        // is timed.
        tinyxml2::XMLPrinter printer;
        recorder.Time("tinyxml2.save", Seconds([&] { document->Print(&printer); }));
        recorder.Output("tinyxml2.save", static_cast<size_t>(printer.CStrSize()));
    }
    recorder.Time("tinyxml2.release", Seconds([&] { delete document; }));
}

void RunLibxml2(const RunContext& context, CRecorder& recorder) {
    // Unlike the other two, libxml2 allocates the document inside the load, so its heap figures
    // include the document object.
    xmlDocPtr document = nullptr;
    CHeapWatch watch;
    // HUGE lifts the limits on the size of single nodes; it costs nothing.
    double seconds = Seconds([&] {
        // The null encoding leaves libxml2 to detect it from the file itself, and NONET forbids
        // fetching anything over the network.
        document = xmlReadFile(context.input->path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    });
    if (document == nullptr) {
        recorder.Fail("libxml2.load", "xmlReadFile returned null");
        // There is no document to free on this path.
        return;
    }
    recorder.Memory("libxml2.load", watch);
    recorder.Time("libxml2.load", seconds);
    if (context.loadAndReleaseOnly) {
        recorder.Time("libxml2.release", Seconds([&] { xmlFreeDoc(document); }));
        return;
    }
    xmlChar* text = nullptr;
    int size = 0;
    // xmlDocDumpMemory allocates the text and leaves it to the caller, who must return it with
    // xmlFree. That happens between the two timed calls, so neither includes it.
    recorder.Time("libxml2.save", Seconds([&] { xmlDocDumpMemory(document, &text, &size); }));
    recorder.Output("libxml2.save", static_cast<size_t>(size));
    xmlFree(text);
    recorder.Time("libxml2.release", Seconds([&] { xmlFreeDoc(document); }));
}

// The numbers come from the headers' macros, so they name the versions compiled against, not the
// shared libraries loaded at run time. pugixml packs its version into one number: 1230 would print
// as 1.23, its last digit dropped.
std::string PeerVersions() {
    char text[160];
    std::snprintf(text, sizeof text, "pugixml %d.%d, tinyxml2 %d.%d.%d, libxml2 %s",
                  PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10, TIXML2_MAJOR_VERSION,
                  TIXML2_MINOR_VERSION, TIXML2_PATCH_VERSION, LIBXML_DOTTED_VERSION);
    return text;
}

}  // namespace bench
