// SPDX-License-Identifier: MIT
// The change SetAttributeValue makes to a start tag, worked out on the tag's
// text alone, so that a writer can lay out a tag by the same rules without
// a document around it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

// `count` units at `position` become `text`.
struct StartTagEdit {
    int32_t position;
    int32_t count;
    WideString text;
};

// How SetAttributeValue sets attribute `name` (zero-terminated) to
// `escaped` (the value already escaped for mark-up) in the start tag of
// `tagLength` units at `tagStart` in `text` (zero-terminated; the tag ends
// with its '>'). `emptyElementTag`: the element is the tag alone, an
// empty-element tag not marked unended. `flags`: the document's flags.
//
// What follows the tag never changes the edit: it is worked out and checked
// on the tag alone, so the tag may also be given alone, zero-terminated
// right after its '>'. Position -1: the edit is refused (in an odd tag where
// the attribute would not read back as set, or another would change). In a
// tag whose element name the attribute scan reads only in part ("r?x"), the
// attribute may go after the whole name, where the tag keeps its cut but
// the scan does not read it back.
StartTagEdit PlanAttributeEdit(const WideChar* text, int32_t tagStart, int32_t tagLength,
                               bool emptyElementTag, uint32_t flags, const WideChar* name,
                               const WideString& escaped);

}  // namespace qor
