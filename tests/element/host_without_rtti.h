// SPDX-License-Identifier: MIT
// A host's element from a translation unit built without type information
// (-fno-rtti, /GR-), as some hosts build theirs.
#pragma once

#include <QorXmlObj.h>

// A new host element named `name`, with one reference; it deletes itself
// when its count reaches 0.
IQorXMLObject* NewHostElementWithoutTypeInformation(const QorChar* name);
