// SPDX-License-Identifier: MIT
// The element's attribute map behaves as a map of strings ordered by name,
// in its array form and in its tree form, and across the move between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/qor_text.h"
#include "element/attribute_map.h"

namespace qor {
namespace {

using Model = std::map<QorString, QorString>;

std::vector<std::pair<QorString, QorString>> Contents(const AttributeMap& map) {
    std::vector<std::pair<QorString, QorString>> out;
    for (const auto& attribute : map) {
        out.emplace_back(QorString(attribute.first), QorString(attribute.second));
    }
    return out;
}

std::vector<std::pair<QorString, QorString>> Contents(const Model& model) {
    return {model.begin(), model.end()};
}

QorString Name(unsigned n) {
    QorString text = QT("a");
    for (char c : std::to_string(n)) text += QorChar(c);
    return text;
}

TEST(AttributeMap, BehavesAsAMapOrderedByNameAtAnySize) {
    // Random sets, finds and erases over a range of names that keeps some
    // maps under the array's limit and takes others past it and back down.
    std::mt19937 random(99);
    for (unsigned names : {4u, 20u, 40u, 300u}) {
        SCOPED_TRACE(names);
        AttributeMap map;
        Model model;
        for (int step = 0; step < 4000; ++step) {
            const QorString name = Name(random() % names);
            switch (random() % 4) {
                case 0:
                case 1: {
                    const QorString value = Name(unsigned(step));
                    map.Set(name, value);
                    model[name] = value;
                    break;
                }
                case 2:
                    map.erase(name);
                    model.erase(name);
                    break;
                default: {
                    auto found = map.find(name.c_str());
                    auto expected = model.find(name);
                    ASSERT_EQ(found == map.end(), expected == model.end());
                    if (expected != model.end()) {
                        EXPECT_EQ(QorString(found->second), expected->second);
                    }
                    break;
                }
            }
            ASSERT_EQ(map.size(), model.size());
        }
        EXPECT_EQ(Contents(map), Contents(model));
        map.clear();
        EXPECT_TRUE(map.empty());
        EXPECT_TRUE(map.begin() == map.end());
        map.Set(QT("x"), QT("1"));
        EXPECT_EQ(Contents(map), (Contents(Model{{QT("x"), QT("1")}})));
    }
}

TEST(AttributeMap, OrdersNamesUnitByUnit) {
    AttributeMap map;
    const QorChar* names[] = {QT("b"), QT("\u00E9"), QT("B"), QT("ab"), QT("a"), QT(""), QT("a\u00FF"), QT("Z")};
    Model model;
    for (const QorChar* name : names) {
        map.Set(name, name);
        model[name] = name;
    }
    EXPECT_EQ(Contents(map), Contents(model));
}

TEST(AttributeMap, TakesSortedEntriesOfAnyCount) {
    for (size_t count : {size_t(0), size_t(1), AttributeMap::FLAT_LIMIT, AttributeMap::FLAT_LIMIT + 1, size_t(1000)}) {
        SCOPED_TRACE(count);
        Model model;
        for (size_t i = 0; i < count; ++i) model[Name(unsigned(i))] = Name(unsigned(i * 7));
        std::vector<std::pair<AttributeMap::Text, AttributeMap::Text>> entries(model.begin(), model.end());
        AttributeMap map;
        map.AssignSorted(entries.data(), entries.size());
        EXPECT_EQ(Contents(map), Contents(model));
        // Still a working map afterwards.
        map.Set(QT("zz"), QT("last"));
        model[QT("zz")] = QT("last");
        map.erase(Name(0));
        model.erase(Name(0));
        EXPECT_EQ(Contents(map), Contents(model));
        AttributeMap other;
        other.Set(QT("only"), QT("1"));
        other.swap(map);
        EXPECT_EQ(Contents(other), Contents(model));
        EXPECT_EQ(Contents(map), (Contents(Model{{QT("only"), QT("1")}})));
    }
}

TEST(AttributeMap, KeepsEmptyNamesAndValuesAndSetsFromItsOwnTexts) {
    AttributeMap map;
    Model model;
    for (const QorChar* name : {QT(""), QT("a"), QT("b"), QT("c")}) {
        map.Set(name, QT(""));
        model[name] = QT("");
    }
    EXPECT_EQ(Contents(map), Contents(model));
    // A value taken from the map itself, while the map rebuilds its block.
    map.Set(QT("c"), QT("long enough to need a block of its own"));
    map.Set(QT("b"), map.find(QT("c"))->second);
    map.Set(map.find(QT("a"))->first, QT("x"));
    // Whole strings moved in: GCC 12 warns (-Wrestrict) on its own inlined
    // copy when a one-unit literal is assigned.
    model[QT("a")] = QorString(QT("x"));
    model[QT("c")] = model[QT("b")] = QT("long enough to need a block of its own");
    EXPECT_EQ(Contents(map), Contents(model));
    // Values of the same length, written over the old ones, also from the
    // map's own texts.
    map.Set(QT("a"), QT("y"));
    map.Set(QT("b"), map.find(QT("b"))->second);
    map.Set(QT("c"), map.find(QT("b"))->second);
    model[QT("a")] = QorString(QT("y"));
    EXPECT_EQ(Contents(map), Contents(model));
    for (const QorChar* name : {QT("b"), QT(""), QT("c"), QT("a"), QT("a")}) {
        map.erase(name);
        model.erase(name);
        EXPECT_EQ(Contents(map), Contents(model));
    }
    EXPECT_TRUE(map.empty());
}

TEST(AttributeMap, KeepsABlockInItsElementsRoomAndCopiesItOutToSwap) {
    Model model{{QT("a"), QT("1")}, {QT("b"), QT("a value of some length")}};
    std::vector<std::pair<AttributeMap::Text, AttributeMap::Text>> entries(model.begin(), model.end());
    const size_t bytes = AttributeMap::BlockBytes(entries.data(), entries.size());
    ASSERT_GT(bytes, 0u);
    std::vector<uint64_t> room((bytes + 7) / 8);
    AttributeMap other;
    other.Set(QT("x"), QT("9"));
    {
        AttributeMap inRoom;
        inRoom.AssignSortedInPlace(room.data(), entries.data(), entries.size());
        EXPECT_EQ(Contents(inRoom), Contents(model));
        inRoom.swap(other);
        EXPECT_EQ(Contents(inRoom), (Contents(Model{{QT("x"), QT("9")}})));
    }
    // The room is gone; the swapped map holds a copy of its own.
    std::fill(room.begin(), room.end(), ~uint64_t(0));
    EXPECT_EQ(Contents(other), Contents(model));
    // A block in a room is rebuilt elsewhere when it changes, and the room
    // is never freed by the map.
    AttributeMap changed;
    changed.AssignSortedInPlace(room.data(), entries.data(), entries.size());
    changed.Set(QT("c"), QT("3"));
    model[QT("c")] = QorString(QT("3"));
    std::fill(room.begin(), room.end(), 0);
    EXPECT_EQ(Contents(changed), Contents(model));
    AttributeMap erased;
    erased.AssignSortedInPlace(room.data(), entries.data(), entries.size());
    erased.erase(QT("a"));
    EXPECT_EQ(Contents(erased), (Contents(Model{{QT("b"), QT("a value of some length")}})));
    erased.clear();
}

}  // namespace
}  // namespace qor
