/*
 * QorXmlObj: a small, exact object model for XML.
 *
 * A host creates one element with CreateQorXmlObjInstance and works on it
 * through IQorXMLObject. Elements are reference counted: every pointer the
 * host owns is ended with Release.
 *
 * Ownership at a glance:
 *   - CreateQorXmlObjInstance: the host owns one reference.
 *   - FindChildren: the ChildVector holds one reference per element; hand it
 *     back with FreeChildVector or DestroyDataObjVector.
 *   - AddChild, FindChild, GetSingleChild: borrowed pointers, no reference;
 *     call AddRef to keep one beyond the life of its parent's entry.
 *   - GetName, GetAttribute, GetXml, GetEncryptedHex: heap blocks the host
 *     frees with QorXmlFreeString.
 *   - GetNameString, GetAttributeString, GetXmlString: QorString by value; a
 *     host that calls them must be built with the same standard library.
 */
#ifndef QORXMLOBJ_H
#define QORXMLOBJ_H

/* The version of this header and of the library it belongs to. A host can
   require one at compile time with QORXMLOBJ_VERSION, which is
   major * 10000 + minor * 100 + patch. */
#define QORXMLOBJ_VERSION_MAJOR 1
#define QORXMLOBJ_VERSION_MINOR 0
#define QORXMLOBJ_VERSION_PATCH 0
#define QORXMLOBJ_VERSION                                                   \
    (QORXMLOBJ_VERSION_MAJOR * 10000 + QORXMLOBJ_VERSION_MINOR * 100 +     \
     QORXMLOBJ_VERSION_PATCH)

#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#  if defined(QORXMLOBJ_BUILDING)
#    define QORXMLOBJ_API __declspec(dllexport)
#  elif defined(QORXMLOBJ_STATIC)
#    define QORXMLOBJ_API
#  else
#    define QORXMLOBJ_API __declspec(dllimport)
#  endif
#else
#  define QORXMLOBJ_API __attribute__((visibility("default")))
#endif

/* One UTF-16 code unit. */
#if defined(_WIN32)
typedef wchar_t QorChar;
#else
typedef char16_t QorChar;
#endif

/* The library's wide string: UTF-16 units, owned by value. */
typedef std::basic_string<QorChar> QorString;

struct IQorXMLObject;

/* Ordered element pointers, each holding one reference. */
typedef std::vector<IQorXMLObject*> ChildVector;

/*
 * The element interface: 32 operations in a fixed slot order. Texts are
 * zero-terminated UTF-16; a null argument is allowed only where noted.
 * Results written "1/0" are 1 for success and 0 for failure.
 */
struct IQorXMLObject {
    /* 0: adds one reference (atomic). */
    virtual void AddRef() = 0;
    /* 1: drops one reference; at 0 or below the element and the references it
       holds to its children end. */
    virtual void Release() = 0;
    /* 2: the name as a block to free with QorXmlFreeString; null when no
       memory. An empty name gives a block holding one zero unit. */
    virtual QorChar* GetName() = 0;
    /* 3: replaces the name; name must not be null. */
    virtual void SetName(const QorChar* name) = 0;
    /* 4: a new vector of the children with exactly this name, each with an
       added reference; empty (not null) for a null name. */
    virtual ChildVector* FindChildren(const QorChar* name) = 0;
    /* 5: releases every element of the vector and frees it; null is fine. */
    virtual void FreeChildVector(ChildVector* vector) = 0;
    /* 6: appends child (not null) with an added reference; returns child,
       borrowed. */
    virtual IQorXMLObject* AddChild(IQorXMLObject* child) = 0;
    /* 7: removes and releases every entry holding this pointer. */
    virtual void RemoveChild(IQorXMLObject* child) = 0;
    /* 8: removes and releases every child with this name; null does nothing. */
    virtual void RemoveChildrenByName(const QorChar* name) = 0;
    /* 9: the one child with this name, borrowed; null for none, several or a
       null name. */
    virtual IQorXMLObject* FindChild(const QorChar* name) = 0;
    /* 10: the only child, borrowed; null for none or several. */
    virtual IQorXMLObject* GetSingleChild() = 0;
    /* 11: makes child the only child of its name, adding it when absent;
       0 for null. */
    virtual int32_t SetChild(IQorXMLObject* child) = 0;
    /* 12: puts child in place of the single child of the same name (appended
       at the end); 0 for null or when no single such child exists. */
    virtual int32_t ReplaceChild(IQorXMLObject* child) = 0;
    /* 13: the attribute's value as a block to free with QorXmlFreeString;
       a block with one zero unit when absent; null when no memory. */
    virtual QorChar* GetAttribute(const QorChar* name) = 0;
    /* 14: adds or replaces an attribute; neither argument may be null. */
    virtual void SetAttribute(const QorChar* name, const QorChar* value) = 0;
    /* 15: the value read as a decimal number, clamped to 32 bits; 0 when
       absent or not a number. */
    virtual int32_t GetAttributeInt(const QorChar* name) = 0;
    /* 16: stores the number in decimal. */
    virtual void SetAttributeInt(const QorChar* name, int32_t value) = 0;
    /* 17: as GetAttributeInt, clamped to 64 bits. */
    virtual int64_t GetAttributeInt64(const QorChar* name) = 0;
    /* 18: stores the number in decimal. */
    virtual void SetAttributeInt64(const QorChar* name, int64_t value) = 0;
    /* 19: removes the attribute if present. */
    virtual void RemoveAttribute(const QorChar* name) = 0;
    /* 20: replaces this element by the root of a well-formed XML text;
       1/0; on 0 (null, empty, ill-formed text) the element is unchanged. */
    virtual int32_t LoadXml(const QorChar* text) = 0;
    /* 21: the serialised tree as a block to free with QorXmlFreeString;
       null when no memory. */
    virtual QorChar* GetXml() = 0;
    /* 22: as LoadXml, from a file in any supported encoding; 1/0. */
    virtual int32_t LoadFile(const QorChar* path) = 0;
    /* 23: writes the serialised tree to a file in UTF-8; 1/0. */
    virtual int32_t SaveFile(const QorChar* path) = 0;
    /* 24: 1 when both trees serialise to the same text; 0 for null. */
    virtual int32_t IsEqual(IQorXMLObject* other) = 0;
    /* 25: as LoadXml, from the encrypted hex form (zero-terminated 8-bit
       text) under a 16-byte key; 1/0. */
    virtual int32_t LoadEncryptedHex(const char* hex, const unsigned char* key,
                                     uint16_t keyLength) = 0;
    /* 26: the encrypted hex form as an 8-bit block to free with
       QorXmlFreeString; null for a bad key or no memory. */
    virtual char* GetEncryptedHex(const unsigned char* key, uint16_t keyLength) = 0;
    /* 27: LoadEncryptedHex on a file's contents; 1/0. */
    virtual int32_t LoadEncryptedFile(const QorChar* path, const unsigned char* key,
                                      uint16_t keyLength) = 0;
    /* 28: writes the encrypted hex form to a file; 1/0. */
    virtual int32_t SaveEncryptedFile(const QorChar* path, const unsigned char* key,
                                      uint16_t keyLength) = 0;
    /* 29: the name by value. */
    virtual QorString GetNameString() = 0;
    /* 30: the attribute's value by value; empty when absent. */
    virtual QorString GetAttributeString(const QorChar* name) = 0;
    /* 31: the serialised tree by value. */
    virtual QorString GetXmlString() = 0;

protected:
    /* Elements end only through Release. */
    ~IQorXMLObject() = default;
};

extern "C" {

/* A new element: empty name, no attributes, no children, one reference that
   the caller owns. Null when no memory. */
QORXMLOBJ_API IQorXMLObject* CreateQorXmlObjInstance();

/* Releases every element of the vector, first to last, and frees it. Null
   does nothing. */
QORXMLOBJ_API void DestroyDataObjVector(ChildVector* vector);

/* A zero-filled block of count UTF-16 units; null when the heap refuses or
   when 2 * count does not fit 32 bits (count of 2^31 or more). */
QORXMLOBJ_API QorChar* QorXmlAllocString(uint32_t count);

/* Frees any block the library handed out (strings and the encrypted hex
   form). Null does nothing. */
QORXMLOBJ_API void QorXmlFreeString(void* block);

}

#endif
