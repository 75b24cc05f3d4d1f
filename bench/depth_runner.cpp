// SPDX-License-Identifier: MIT
// A chain of a million levels, built through the interface, once with plain
// names and once with names that hold a bracket and a space: each operation
// should cost about the same on both (linear in depth whatever the names).
#include "bench/depth_runner.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "bench/input_file.h"
#include "bench/measurement.h"

namespace bench {
namespace {

// `names` is indexed by the parity of the level, so an element and its child always carry
// different names. The strings are literals, never freed.
struct Chain {
    const char* label;
    const QorChar* names[2];
};

// Index 0 is the divisor and index 1 the dividend of the ratio row in RunDepth, so these two
// entries can't be swapped without inverting it.
const Chain CHAINS[] = {
    {"plain names (`item`, `a1`)", {u"item", u"a1"}},
    {"odd names (`a[1]`, `x y`)", {u"a[1]", u"x y"}},
};

// A name's position is the index under which RunDepth stores that operation's times and failures,
// so a change here must be matched there and in OP_COUNT.
const char* const OPS[] = {"GetXmlString", "SaveFile", "LoadXml", "Release"};
constexpr int OP_COUNT = 4;

// The root and `levels` - 1 elements below it, one inside the other, each
// with one attribute.
IQorXMLObject* BuildChain(const Chain& chain, int levels) {
    IQorXMLObject* root = CreateQorXmlObjInstance();
    IQorXMLObject* element = root;
    for (int level = 0; level < levels; ++level) {
        element->SetName(chain.names[level % 2]);
        element->SetAttribute(u"id", u"7");
        // Stopping before another child is created gives exactly `levels` elements: 3 levels are
        // names[0], names[1], names[0]. With 0 levels the loop never runs and the bare root comes
        // back.
        if (level + 1 == levels) break;
        IQorXMLObject* child = CreateQorXmlObjInstance();
        element->AddChild(child);
        // Gives up the creator's hold. The next pass still writes to this child through `element`,
        // so the parent must be keeping it alive; the caller releases only the root.
        child->Release();
        element = child;
    }
    return root;
}

// NaN marks a repetition without a time. It is dropped first because it has no place in an
// ordering, and std::sort needs a consistent one. An even count takes the mean of the middle two:
// 1, 2, 4, 9 gives 3. With nothing left the result is NaN, which Cell and the ratio row turn into
// text.
double Median(std::vector<double> values) {
    std::vector<double> kept;
    for (double v : values) {
        if (!std::isnan(v)) kept.push_back(v);
    }
    if (kept.empty()) return NAN;
    std::sort(kept.begin(), kept.end());
    size_t middle = kept.size() / 2;
    return kept.size() % 2 == 1 ? kept[middle] : (kept[middle - 1] + kept[middle]) / 2;
}

// Seconds become milliseconds with one decimal: 0.01234 prints as 12.3. The failure text appears
// only when the median is NaN, that is when no repetition gave a time.
std::string Cell(double seconds, const char* failure) {
    if (std::isnan(seconds)) return failure != nullptr ? std::string("fails: ") + failure : "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1e3);
    return text;
}

}  // namespace

std::string RunDepth(int repetitions, int levels, const std::string& scratchFolder) {
    // seconds[chain][op][repetition]
    std::vector<std::vector<std::vector<double>>> seconds(
        2, std::vector<std::vector<double>>(OP_COUNT, std::vector<double>(repetitions, NAN)));
    // Null until an operation fails; it then points at a string literal, so nothing needs freeing.
    const char* failures[2][OP_COUNT] = {};
    // The process id keeps benchmarks running at the same time from writing to the same file.
    const std::string path = scratchFolder + "/qorxml-bench-depth-" + std::to_string(getpid()) + ".xml";
    const QorString widePath = WidePath(path);
    std::fprintf(stderr, "bench: depth (%d levels)", levels);
    for (int rep = 0; rep < repetitions; ++rep) {
        for (int c = 0; c < 2; ++c) {
            // Alternating which chain goes first.
            const int which = (c + rep) % 2;
            IQorXMLObject* tree = BuildChain(CHAINS[which], levels);
            QorString text;
            auto& times = seconds[size_t(which)];
            // The time includes the assignment to `text`, which the LoadXml step below reads.
            times[0][size_t(rep)] = Seconds([&] { text = tree->GetXmlString(); });
            int32_t saved = 0;
            const double saveSeconds = Seconds([&] { saved = tree->SaveFile(widePath.c_str()); });
            // A failed save keeps its NaN, so the time of an attempt that didn't finish never
            // enters the median.
            if (saved == 1) {
                times[1][size_t(rep)] = saveSeconds;
            } else {
                failures[which][1] = "returned 0";
            }
            std::remove(path.c_str());
            IQorXMLObject* loaded = CreateQorXmlObjInstance();
            int32_t result = 0;
            const double loadSeconds = Seconds([&] { result = loaded->LoadXml(text.c_str()); });
            if (result == 1) {
                times[2][size_t(rep)] = loadSeconds;
            } else {
                failures[which][2] = "returned 0";
            }
            // Not timed itself; the Seconds call that follows waits for the heap to go quiet
            // before it starts its clock.
            loaded->Release();
            times[3][size_t(rep)] = Seconds([&] { tree->Release(); });
        }
        std::fprintf(stderr, " %d", rep + 1);
    }
    std::fprintf(stderr, "\n");

    std::ostringstream out;
    out << "### Depth: a chain of " << levels
        << " levels, one attribute each, built through the interface (ms; SaveFile to " << scratchFolder
        << ")\n\n| chain |";
    for (const char* op : OPS) out << " " << op << " |";
    out << "\n|---|";
    for (int op = 0; op < OP_COUNT; ++op) out << "---:|";
    out << "\n";
    for (int c = 0; c < 2; ++c) {
        out << "| " << CHAINS[c].label << " |";
        for (int op = 0; op < OP_COUNT; ++op) {
            out << " " << Cell(Median(seconds[size_t(c)][size_t(op)]), failures[c][op]) << " |";
        }
        out << "\n";
    }
    out << "| odd ÷ plain (target ≤ 3) |";
    for (int op = 0; op < OP_COUNT; ++op) {
        std::vector<double> ratios;
        for (int rep = 0; rep < repetitions; ++rep) {
            // Both times come from the same repetition, and a NaN on either side makes the ratio
            // NaN, which Median drops. The median of ratios can differ from the ratio of the
            // medians printed above: plain 10, 20, 30 and odd 20, 20, 90 give ratios 2, 1, 3 and
            // so 2, while both medians are 20.
            ratios.push_back(seconds[1][size_t(op)][size_t(rep)] / seconds[0][size_t(op)][size_t(rep)]);
        }
        const double ratio = Median(ratios);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", ratio);
        out << " " << (std::isnan(ratio) ? "–" : text) << " |";
    }
    out << "\n\n";
    return out.str();
}

}  // namespace bench
