// SPDX-License-Identifier: MIT
/**
 * \file QorXmlObj.h
 * \brief QorXmlObj: an object model for configuration and data documents.
 *
 * A host creates one element with CreateQorXmlObjInstance() and works on it
 * through IQorXMLObject. Elements are reference counted: every pointer the
 * host owns is ended with IQorXMLObject::Release().
 *
 * Ownership at a glance:
 *   - CreateQorXmlObjInstance(): the host owns one reference.
 *   - IQorXMLObject::FindChildren(): the ChildVector holds one reference per
 *     element; hand it back with IQorXMLObject::FreeChildVector() or
 *     DestroyDataObjVector().
 *   - IQorXMLObject::AddChild(), IQorXMLObject::FindChild(),
 *     IQorXMLObject::GetSingleChild(): borrowed pointers, no reference; call
 *     IQorXMLObject::AddRef() to keep one beyond the life of its parent's
 *     entry.
 *   - IQorXMLObject::GetName(), IQorXMLObject::GetAttribute(),
 *     IQorXMLObject::GetXml(), IQorXMLObject::GetEncryptedHex(): heap blocks
 *     the host frees with QorXmlFreeString().
 *   - IQorXMLObject::GetNameString(), IQorXMLObject::GetAttributeString(),
 *     IQorXMLObject::GetXmlString(): QorString by value; a host that calls
 *     them, or reads the vector of FindChildren(), must be built with the
 *     same compiler and C++ standard library as the library.
 *
 * Texts are zero-terminated UTF-16. A null argument is allowed only where
 * its parameter says so. Results written "1/0" are 1 for success and 0 for
 * failure. Nothing throws across the interface.
 */
#ifndef QORXMLOBJ_H
#define QORXMLOBJ_H

/** \brief Major version of this header and of the library it belongs to. */
#define QORXMLOBJ_VERSION_MAJOR 1
/** \brief Minor version. */
#define QORXMLOBJ_VERSION_MINOR 0
/** \brief Patch version. */
#define QORXMLOBJ_VERSION_PATCH 0
/**
 * \brief The version as one number, major * 10000 + minor * 100 + patch
 * (10000 for 1.0.0), for compile-time checks such as
 * `#if QORXMLOBJ_VERSION >= 10000`.
 */
#define QORXMLOBJ_VERSION                                                   \
    (QORXMLOBJ_VERSION_MAJOR * 10000 + QORXMLOBJ_VERSION_MINOR * 100 +     \
     QORXMLOBJ_VERSION_PATCH)

#include <cstdint>
#include <string>
#include <vector>

/**
 * \def QORXMLOBJ_API
 * \brief Marks the four exported functions: exported while the library is
 * built, imported from the DLL by a Windows host (or nothing when
 * QORXMLOBJ_STATIC is defined), default visibility elsewhere.
 */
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

/** \brief One UTF-16 code unit: wchar_t on Windows, char16_t elsewhere. */
#if defined(_WIN32)
typedef wchar_t QorChar;
#else
typedef char16_t QorChar;
#endif

/**
 * \brief The library's wide string: UTF-16 units, owned by value.
 *
 * Returned by value from slots 29 to 31: its layout and heap are those of
 * the C++ standard library that built the library.
 */
typedef std::basic_string<QorChar> QorString;

struct IQorXMLObject;

/**
 * \brief Ordered element pointers, each holding one reference, as
 * IQorXMLObject::FindChildren() returns them.
 *
 * Read it only from a host built with the same C++ standard library as the
 * library; give it back with IQorXMLObject::FreeChildVector() or
 * DestroyDataObjVector(), never with delete.
 */
typedef std::vector<IQorXMLObject*> ChildVector;

/**
 * \brief An element: a name, attributes (unique by name, kept in the order of
 * their names' UTF-16 units) and an ordered list of child elements. A tree
 * of elements stands for one XML document.
 *
 * The interface has 32 slots in a fixed order, the numbers given below; new
 * versions of the library keep them. Names and attribute names compare
 * exactly, unit by unit: no case folding, trimming or namespaces. Each
 * element belongs to one thread at a time; only AddRef() and Release() may
 * be called on one element from several threads at once.
 */
struct IQorXMLObject {
    /** \brief Slot 0: adds one reference (atomically). */
    virtual void AddRef() = 0;
    /**
     * \brief Slot 1: drops one reference (atomically).
     *
     * At 0 or below the element ends: it first releases the reference it
     * holds for each of its children, first to last, so a tree that nothing
     * else holds ends whole, depth first. The pointer must not be used after
     * its last reference is dropped.
     */
    virtual void Release() = 0;
    /**
     * \brief Slot 2: the element's name as a new block.
     * \return The name, zero-terminated, in a block the host frees with
     *         QorXmlFreeString(); an empty name gives a block holding one zero
     *         unit. Null when no memory; the element is unchanged.
     */
    virtual QorChar* GetName() = 0;
    /**
     * \brief Slot 3: replaces the name.
     * \param name The new name, copied; not null. It is written as it is,
     *        unchecked.
     */
    virtual void SetName(const QorChar* name) = 0;
    /**
     * \brief Slot 4: the children with exactly this name, in order.
     * \param name The name to look for, or null.
     * \return A new ChildVector holding one added reference per child found
     *         (empty, not null, for a null name or when none matches). The
     *         host gives it back with FreeChildVector() or
     *         DestroyDataObjVector(). Null when no memory.
     */
    virtual ChildVector* FindChildren(const QorChar* name) = 0;
    /**
     * \brief Slot 5: releases every element of the vector, first to last, and
     * frees the vector. Does not touch the element it is called on.
     * \param vector A vector from FindChildren(), or null (nothing happens).
     */
    virtual void FreeChildVector(ChildVector* vector) = 0;
    /**
     * \brief Slot 6: appends a child at the end and adds a reference for its
     * entry.
     * \param child The child; not null. The same child may be appended again
     *        and then stands twice, each entry with its own reference.
     * \return child, borrowed (no reference for the caller); null when no
     *         memory, and then nothing was added.
     */
    virtual IQorXMLObject* AddChild(IQorXMLObject* child) = 0;
    /**
     * \brief Slot 7: removes every entry holding this very pointer, releasing
     * each; the other entries keep their order.
     * \param child The child to remove; a pointer that is no child, or null,
     *        changes nothing.
     */
    virtual void RemoveChild(IQorXMLObject* child) = 0;
    /**
     * \brief Slot 8: removes and releases every child with this name.
     * \param name The name, or null (nothing happens).
     */
    virtual void RemoveChildrenByName(const QorChar* name) = 0;
    /**
     * \brief Slot 9: the one child with this name.
     * \param name The name, or null.
     * \return The child, borrowed, when exactly one child has the name; null
     *         for none, several or a null name.
     */
    virtual IQorXMLObject* FindChild(const QorChar* name) = 0;
    /**
     * \brief Slot 10: the only child.
     * \return The child, borrowed, when the element has exactly one child;
     *         null for none or several.
     */
    virtual IQorXMLObject* GetSingleChild() = 0;
    /**
     * \brief Slot 11: makes child the only child of its name.
     *
     * Every other child with child's name is removed and released. A child
     * that is already there keeps its place and gets no further reference;
     * otherwise it is appended at the end with an added reference.
     * \param child The child, or null.
     * \return 1; 0 for null or when memory runs out.
     */
    virtual int32_t SetChild(IQorXMLObject* child) = 0;
    /**
     * \brief Slot 12: puts child in place of the single child of the same
     * name.
     *
     * The old child's entries are removed and released and child is
     * appended at the end (not in the old place) with an added reference.
     * \param child The child, or null.
     * \return 1 when replaced, and when the single namesake is child itself
     *         (nothing changes); 0 for null, when no child or several have the
     *         name (nothing changes) or when memory runs out.
     */
    virtual int32_t ReplaceChild(IQorXMLObject* child) = 0;
    /**
     * \brief Slot 13: an attribute's value as a new block.
     * \param name The attribute's name; not null.
     * \return The value, zero-terminated, in a block the host frees with
     *         QorXmlFreeString(); a block holding one zero unit when the
     *         attribute is absent. Null when no memory.
     */
    virtual QorChar* GetAttribute(const QorChar* name) = 0;
    /**
     * \brief Slot 14: adds an attribute or replaces its value.
     * \param name The attribute's name, copied; not null.
     * \param value The value, copied; not null. It is escaped when written.
     */
    virtual void SetAttribute(const QorChar* name, const QorChar* value) = 0;
    /**
     * \brief Slot 15: an attribute's value read as a decimal number.
     *
     * Leading white space and one sign are taken, then decimal digits up to
     * the first unit that is not one (" 42abc" reads as 42).
     * \param name The attribute's name; not null.
     * \return The number, clamped to the 32-bit range; 0 when the attribute
     *         is absent or holds no digits.
     */
    virtual int32_t GetAttributeInt(const QorChar* name) = 0;
    /**
     * \brief Slot 16: stores a number as the attribute's value, in decimal
     * ("-5", "0").
     * \param name The attribute's name; not null.
     * \param value The number.
     */
    virtual void SetAttributeInt(const QorChar* name, int32_t value) = 0;
    /**
     * \brief Slot 17: as GetAttributeInt(), in 64 bits.
     * \param name The attribute's name; not null.
     * \return The number, clamped to the 64-bit range; 0 when absent or no
     *         digits.
     */
    virtual int64_t GetAttributeInt64(const QorChar* name) = 0;
    /**
     * \brief Slot 18: stores a 64-bit number as the attribute's value, in
     * decimal.
     * \param name The attribute's name; not null.
     * \param value The number.
     */
    virtual void SetAttributeInt64(const QorChar* name, int64_t value) = 0;
    /**
     * \brief Slot 19: removes the attribute if it is there.
     * \param name The attribute's name; not null.
     */
    virtual void RemoveAttribute(const QorChar* name) = 0;
    /**
     * \brief Slot 20: replaces this element's name, attributes and children
     * by the root element of an XML text.
     *
     * Character data, comments, CDATA sections, processing instructions and
     * the document type declaration are dropped. The element keeps its
     * identity and its references; its old children are released.
     * \param text Zero-terminated UTF-16 XML text, or null.
     * \return 1 when loaded. 0 for null or empty text, a text with any fault
     *         the parser records, with no element or several top-level
     *         elements, or of 2^31 units or more; on 0 the element is
     *         unchanged.
     */
    virtual int32_t LoadXml(const QorChar* text) = 0;
    /**
     * \brief Slot 21: the tree serialised as XML text, in a new block.
     *
     * The declaration `<?xml version="1.0" encoding="UTF-8"?>`, then one
     * element per line (CR LF), attributes in name order, values escaped.
     * Every element of the tree must be one the library made
     * (CreateQorXmlObjInstance() or a load).
     * \return The text in a block the host frees with QorXmlFreeString(); null
     *         when no memory or when the text would reach 2^31 units.
     */
    virtual QorChar* GetXml() = 0;
    /**
     * \brief Slot 22: as LoadXml(), from a file.
     *
     * The encoding is settled by a byte-order mark, the declared encoding, a
     * leading '<' (UTF-8) or a UTF-8 test, else the ANSI code page.
     * \param path The file's path, zero-terminated UTF-16; not null.
     * \return 1 when loaded; 0 when the file cannot be opened or read, is of
     *         2^31 bytes or more, or its text does not load as for LoadXml().
     *         On 0 the element is unchanged.
     */
    virtual int32_t LoadFile(const QorChar* path) = 0;
    /**
     * \brief Slot 23: writes the serialised tree to a file in UTF-8, without
     * a byte-order mark.
     *
     * A new file is written beside the target and renamed over it only once
     * it is complete, so a failed save leaves the old file as it was. A
     * device, a pipe or a process's open file (/dev/stdout, /dev/fd/N) is
     * never replaced: it is written directly, at its place.
     * \param path The file's path, zero-terminated UTF-16; not null.
     * \return 1 when saved; 0 when the file cannot be created or written.
     */
    virtual int32_t SaveFile(const QorChar* path) = 0;
    /**
     * \brief Slot 24: compares two trees by their serialised text.
     * \param other The other tree's element, or null.
     * \return 1 when both serialise to the same text (and for this element
     *         itself); 0 otherwise and for null.
     */
    virtual int32_t IsEqual(IQorXMLObject* other) = 0;
    /**
     * \brief Slot 25: as LoadXml(), from the encrypted hex form.
     * \param hex The form: zero-terminated hexadecimal digits, either letter
     *        case, as GetEncryptedHex() writes them.
     * \param key The key's bytes.
     * \param keyLength The key's length in bytes: 16.
     * \return 1 when loaded; 0 for an odd number of digits, a null key or a
     *         length other than 16, or a decrypted text that does not load
     *         (as a wrong key or damaged digits give). On 0 the element is
     *         unchanged.
     */
    virtual int32_t LoadEncryptedHex(const char* hex, const unsigned char* key,
                                     uint16_t keyLength) = 0;
    /**
     * \brief Slot 26: the tree in the encrypted hex form, in a new block.
     *
     * The serialised text in UTF-8, its whole 16-byte blocks enciphered with
     * AES-128 in ECB mode under the key and its last 0 to 15 bytes combined
     * with a fixed, public pad, written as upper-case hex digits. It hides
     * the text from a reader without the key, but is no authenticated
     * encryption: equal blocks show, and nothing detects tampering.
     * \param key The key's bytes.
     * \param keyLength The key's length in bytes: 16.
     * \return An 8-bit block of 2n hex digits and two zero bytes, which the
     *         host frees with QorXmlFreeString(); null for a null key, a
     *         length other than 16, or when no memory.
     */
    virtual char* GetEncryptedHex(const unsigned char* key, uint16_t keyLength) = 0;
    /**
     * \brief Slot 27: LoadEncryptedHex() on a file's contents.
     * \param path The file's path, zero-terminated UTF-16; not null.
     * \param key The key's bytes.
     * \param keyLength The key's length in bytes: 16.
     * \return 1 when loaded; 0 when the file cannot be opened or read, is
     *         empty or of 2^31 bytes or more, or its contents do not load as
     *         for LoadEncryptedHex(). On 0 the element is unchanged.
     */
    virtual int32_t LoadEncryptedFile(const QorChar* path, const unsigned char* key,
                                      uint16_t keyLength) = 0;
    /**
     * \brief Slot 28: writes GetEncryptedHex()'s digits to a file, with the
     * same safe save as SaveFile().
     * \param path The file's path, zero-terminated UTF-16; not null.
     * \param key The key's bytes.
     * \param keyLength The key's length in bytes: 16.
     * \return 1 when saved; 0 for a bad key (no file is touched), or when the
     *         file cannot be created or written (the old file stays as it
     *         was).
     */
    virtual int32_t SaveEncryptedFile(const QorChar* path, const unsigned char* key,
                                      uint16_t keyLength) = 0;
    /**
     * \brief Slot 29: the name by value.
     *
     * Only for a host built with the same compiler and C++ standard library
     * as the library.
     * \return The name; empty when no memory.
     */
    virtual QorString GetNameString() = 0;
    /**
     * \brief Slot 30: an attribute's value by value.
     *
     * Only for a host built with the same compiler and C++ standard library
     * as the library.
     * \param name The attribute's name; not null.
     * \return The value; empty when the attribute is absent or when no
     *         memory.
     */
    virtual QorString GetAttributeString(const QorChar* name) = 0;
    /**
     * \brief Slot 31: the serialised tree by value, as GetXml() writes it.
     *
     * Only for a host built with the same compiler and C++ standard library
     * as the library.
     * \return The text; empty when no memory or when the text would reach
     *         2^31 units.
     */
    virtual QorString GetXmlString() = 0;

protected:
    /** \brief Elements end only through Release(): no destructor slot. */
    ~IQorXMLObject() = default;
};

extern "C" {

/**
 * \brief A new element: empty name, no attributes, no children.
 * \return The element with one reference, which the caller owns and ends
 *         with IQorXMLObject::Release(); null when no memory.
 */
QORXMLOBJ_API IQorXMLObject* CreateQorXmlObjInstance();

/**
 * \brief Releases every element of the vector, first to last, and frees it;
 * the same as IQorXMLObject::FreeChildVector().
 * \param vector A vector from IQorXMLObject::FindChildren(), or null
 *        (nothing happens).
 */
QORXMLOBJ_API void DestroyDataObjVector(ChildVector* vector);

/**
 * \brief A zero-filled block from the library's heap.
 * \param count The number of UTF-16 units; below 2^31.
 * \return A block of count units (2 * count bytes), all zero, which the
 *         caller frees with QorXmlFreeString(); null when the heap refuses
 *         or count is 2^31 or more.
 */
QORXMLOBJ_API QorChar* QorXmlAllocString(uint32_t count);

/**
 * \brief Frees a block the library handed out: from QorXmlAllocString(), the
 * returned-string slots and IQorXMLObject::GetEncryptedHex().
 * \param block The block, or null (nothing happens).
 */
QORXMLOBJ_API void QorXmlFreeString(void* block);

}

#endif
