// SPDX-License-Identifier: MIT
// The shapes of document the benchmark measures. Each writes the body of a
// document (everything after the XML declaration, which the caller writes
// because it names the file's encoding) until the sink holds at least
// `target` bytes, then closes every open element. The same target gives the
// same bytes on every machine.
#ifndef QORXMLOBJ_BENCH_CORPUS_SHAPES_H
#define QORXMLOBJ_BENCH_CORPUS_SHAPES_H

#include <cstddef>

#include "bench/corpus_writer.h"

namespace bench {

// A data export: batches of records with 3 to 8 attributes each, some with
// line items, values with an occasional entity or character reference.
void WriteExportShape(CTextSink& out, size_t target);

// A tree 30 levels deep whose levels carry runs of 1000 to 5000 siblings.
void WriteDeepWideShape(CTextSink& out, size_t target);

// Books of paragraphs: mostly character data, with inline elements, comments
// and CDATA sections.
void WriteTextShape(CTextSink& out, size_t target);

// A catalogue whose attribute values are Cyrillic and Japanese text. Every
// character of it exists in Shift_JIS, so the same document can be written
// in that encoding.
void WriteInternationalShape(CTextSink& out, size_t target);

}  // namespace bench

#endif
