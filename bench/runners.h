// SPDX-License-Identifier: MIT
// One runner per contestant. Each does its whole sequence once on one file
// (load, save, release, ...) and records the times under its operation
// names; the caller runs them in turn, several times, in a rotating order.
#ifndef QORXMLOBJ_BENCH_RUNNERS_H
#define QORXMLOBJ_BENCH_RUNNERS_H

#include <string>

#include "QorXmlObj.h"
#include "bench/input_file.h"
#include "bench/measurement.h"

namespace bench {

struct RunContext {
    const InputFile* input;
    const QorString* utf16Text;  // the file's text in UTF-16, for LoadXml
    std::string scratchPath;     // where SaveFile and the peers' file saves may write
    bool verify;                 // compare the trees of LoadFile and LoadXml
    // Only the file's load and the release of its tree (utf16Text may then
    // be null): what a process of its own runs for the scaling series.
    bool loadAndReleaseOnly = false;
};

// The floor: reading the file into memory. Operation "read".
void RunFloor(const RunContext& context, CRecorder& recorder);

// QorXmlObj: LoadFile, LoadXml, GetXmlString, SaveFile, GetEncryptedHex,
// LoadEncryptedHex and Release, under those names (LoadFile and Release
// only where context.loadAndReleaseOnly).
void RunQorXmlObj(const RunContext& context, CRecorder& recorder);

// The peers: "<peer>.load" (file to tree), "<peer>.save" (tree to a text in
// memory) and "<peer>.release", for pugixml, tinyxml2 and libxml2; for
// pugixml also "pugixml.save_file" (tree to a file at scratchPath).
void RunPugixml(const RunContext& context, CRecorder& recorder);
void RunTinyxml2(const RunContext& context, CRecorder& recorder);
void RunLibxml2(const RunContext& context, CRecorder& recorder);

// Versions of the peers, for the report's header.
std::string PeerVersions();

}  // namespace bench

#endif
