// SPDX-License-Identifier: MIT
// Turning the recorded times into the benchmark's markdown tables.
//
// Machines here are shared, so a single time says little: every figure is
// the median of the repetitions, and every ratio is taken inside one
// repetition (both operations ran within seconds of each other) before the
// median of those ratios is taken.
#include "bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace bench {
namespace {

// Turns recorded measurements into one markdown document. Each FileResult is wrapped in a
// CFileView, which looks operations up by name and gives either numbers (NAN when there is none)
// or finished cell text. The table functions take the same list of views and append their section
// to one shared string stream, so the order of the calls in MarkdownReport is the order of the
// sections. Operation names are plain strings that must match those recorded, and this array's
// order also fixes the order of the peer columns, which the hand-written headers have to follow.
const char* const PEERS[] = {"pugixml", "tinyxml2", "libxml2"};

// Takes its own copy because it both filters and sorts. NAN entries have to go before the sort:
// they compare false with everything, which breaks the ordering std::sort requires. For {3, NAN,
// 1, 2, 10} the sorted rest is {1, 2, 3, 10} and the result is (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
                 values.end());
    // With no usable value the answer is NAN, not 0, so that callers can tell "not measured" from
    // a very fast time.
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The format must consume exactly one double. Text beyond 63 characters is cut off by snprintf,
// not written past the buffer.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A read-only view of one file's measurements. It keeps a reference, so the FileResult must
// outlive it, and the reference member makes views impossible to assign to each other; code that
// reorders them works on pointers. The numeric methods return NAN for an operation without a
// record, while the text methods return a dash or the failure reason.
class CFileView {
public:
    explicit CFileView(const FileResult& measured) : result(measured) {}

    const InputFile& Input() const { return result.input; }
    double Megabytes() const { return result.input.bytes / 1e6; }

    // An operation counts as run once at least one of its repetitions has a time that is not NAN;
    // a record alone is not enough, since it may hold only a failure.
    bool Ran(const std::string& op) const {
        const OpRecord* record = result.recorder.Find(op);
        return record != nullptr && !std::isnan(Median(record->seconds));
    }
    double Seconds(const std::string& op) const {
        const OpRecord* record = result.recorder.Find(op);
        return record == nullptr ? NAN : Median(record->seconds);
    }
    // Speed of `op` over speed of `other`: other's time over op's time, per
    // repetition, then the median.
    double SpeedRatio(const std::string& op, const std::string& other) const {
        // Entry i of both records must belong to the same repetition, and the other record needs
        // at least as many entries as this one. With op times {2, 4} and other times {4, 4} the
        // ratios are 2 and 1, giving 1.5. A NAN on either side makes that ratio NAN, and Median
        // drops it.
        const OpRecord* mine = result.recorder.Find(op);
        const OpRecord* theirs = result.recorder.Find(other);
        if (mine == nullptr || theirs == nullptr) return NAN;
        std::vector<double> ratios;
        for (size_t i = 0; i < mine->seconds.size(); ++i) {
            ratios.push_back(theirs->seconds[i] / mine->seconds[i]);
        }
        return Median(ratios);
    }
    // Median peak heap divided by the input file's size. The median is taken over bytes first, so
    // unlike SpeedRatio nothing is paired by repetition.
    double PeakMultiple(const std::string& op) const {
        const OpRecord* record = result.recorder.Find(op);
        return record == nullptr ? NAN : Median(record->peakBytes) / result.input.bytes;
    }
    double RetainedMultiple(const std::string& op) const {
        const OpRecord* record = result.recorder.Find(op);
        return record == nullptr ? NAN : Median(record->retainedBytes) / result.input.bytes;
    }
    // The output size is one number per record, so no median is needed. A failed operation gives
    // only a dash here, without its reason, because SaveTable joins four of these values in a
    // single cell.
    std::string WrittenMegabytes(const std::string& op) const {
        const OpRecord* record = result.recorder.Find(op);
        if (!Ran(op) || record == nullptr) return "–";
        return Format("%.1f", record->outputBytes / 1e6);
    }
    std::string Failure(const std::string& op) const {
        const OpRecord* record = result.recorder.Find(op);
        return record == nullptr ? std::string() : record->failure;
    }

    // MB/s of the input file, or why there is none.
    std::string Rate(const std::string& op) const {
        if (!Ran(op)) return Missing(op);
        // The input file's size is the numerator for every operation, saves included, so rates in
        // one row share the same base. A 50 MB file with a median of 0.25 s gives 200.0.
        return Format("%.1f", Megabytes() / Seconds(op));
    }
    std::string Ratio(const std::string& op, const std::string& other) const {
        // Both sides are tested before dividing so the cell can carry a reason. When both are
        // missing, the reason shown is that of op.
        if (!Ran(op)) return Missing(op);
        if (!Ran(other)) return Missing(other);
        return Format("%.2f", SpeedRatio(op, other));
    }
    std::string Milliseconds(const std::string& op) const {
        if (!Ran(op)) return Missing(op);
        return Format("%.1f", Seconds(op) * 1e3);
    }
    std::string Memory(const std::string& op) const {
        if (!Ran(op)) return Missing(op);
        return Format("%.2f", PeakMultiple(op)) + Format(" (%.2f)", RetainedMultiple(op));
    }
    // Empty when the file got all the repetitions asked for. With 5 asked and 3 run it gives " (3
    // repetitions: time budget)"; the leading space lets it be appended straight to the
    // description.
    std::string RepetitionNote(int asked) const {
        if (result.repetitions >= asked) return "";
        return " (" + std::to_string(result.repetitions) + " repetitions: time budget)";
    }
    // An operation that left no failure text, including one that was never recorded, shows as a
    // dash.
    std::string Missing(const std::string& op) const {
        std::string why = Failure(op);
        return why.empty() ? "–" : "fails: " + why;
    }

private:
    const FileResult& result;
};

// Cells are written as they are, without escaping, so their text must contain neither a pipe nor a
// line break or the table falls apart.
void Row(std::ostringstream& out, const std::vector<std::string>& cells) {
    out << "|";
    for (const std::string& cell : cells) out << " " << cell << " |";
    out << "\n";
}

// Writes the titles and the separator line: the first column keeps the default alignment, the
// others are right-aligned for figures. Each later Row must pass as many cells, in the same order.
void Header(std::ostringstream& out, const std::vector<std::string>& cells) {
    Row(out, cells);
    out << "|";
    for (size_t i = 0; i < cells.size(); ++i) out << (i == 0 ? "---|" : "---:|");
    out << "\n";
}

void LoadTable(std::ostringstream& out, const std::vector<CFileView>& files) {
    out << "### Load: file to tree (MB/s of the file; ratio = QorXmlObj LoadFile speed ÷ peer's load "
           "speed, above 1 means QorXmlObj is faster)\n\n";
    Header(out, {"file", "MB", "read (floor)", "LoadFile", "LoadXml (UTF-16 in memory)", "pugixml",
                 "tinyxml2", "libxml2", "÷ pugixml", "÷ tinyxml2", "÷ libxml2"});
    for (const CFileView& file : files) {
        std::vector<std::string> cells = {file.Input().name, Format("%.1f", file.Megabytes()),
                                          file.Rate("read"), file.Rate("LoadFile"),
                                          file.Rate("LoadXml")};
        for (const char* peer : PEERS) cells.push_back(file.Rate(std::string(peer) + ".load"));
        // The ratio columns come after all the rate columns, in the order of PEERS, as the header
        // lists them.
        for (const char* peer : PEERS) cells.push_back(file.Ratio("LoadFile", std::string(peer) + ".load"));
        Row(out, cells);
    }
    out << "\n";
}

void SaveTable(std::ostringstream& out, const std::vector<CFileView>& files) {
    out << "### Save: tree to text (MB/s of the input file; ratio = QorXmlObj speed ÷ peer's save "
           "to memory; SaveFile and pugixml save_file write to the same folder, a RAM file "
           "system where there is one)\n\n";
    Header(out, {"file", "GetXmlString", "SaveFile", "pugixml", "pugixml save_file", "tinyxml2",
                 "libxml2", "GetXmlString ÷ pugixml", "÷ tinyxml2", "SaveFile ÷ pugixml save_file",
                 "MB written: Qor / pugixml / tinyxml2 / libxml2"});
    for (const CFileView& file : files) {
        std::vector<std::string> cells = {file.Input().name, file.Rate("GetXmlString"),
                                          file.Rate("SaveFile"), file.Rate("pugixml.save"),
                                          file.Rate("pugixml.save_file"), file.Rate("tinyxml2.save"),
                                          file.Rate("libxml2.save")};
        // These three pairs are chosen by hand instead of looping over PEERS: in-memory saves are
        // compared with in-memory saves, and SaveFile with the one peer operation that also writes
        // a file.
        cells.push_back(file.Ratio("GetXmlString", "pugixml.save"));
        cells.push_back(file.Ratio("GetXmlString", "tinyxml2.save"));
        cells.push_back(file.Ratio("SaveFile", "pugixml.save_file"));
        // The first size comes from SaveFile and the peers' sizes from their in-memory saves, in
        // the order the column title gives.
        std::string sizes = file.WrittenMegabytes("SaveFile");
        for (const char* peer : PEERS) sizes += " / " + file.WrittenMegabytes(std::string(peer) + ".save");
        cells.push_back(sizes);
        Row(out, cells);
    }
    out << "\n";
}

void EncryptedAndReleaseTable(std::ostringstream& out, const std::vector<CFileView>& files) {
    out << "### Encrypted form (MB/s of the input file) and release of the tree (ms)\n\n";
    Header(out, {"file", "GetEncryptedHex", "LoadEncryptedHex", "Release ms", "pugixml ms",
                 "tinyxml2 ms", "libxml2 ms"});
    for (const CFileView& file : files) {
        std::vector<std::string> cells = {file.Input().name, file.Rate("GetEncryptedHex"),
                                          file.Rate("LoadEncryptedHex"), file.Milliseconds("Release")};
        for (const char* peer : PEERS) cells.push_back(file.Milliseconds(std::string(peer) + ".release"));
        Row(out, cells);
    }
    out << "\n";
}

void MemoryTable(std::ostringstream& out, const std::vector<CFileView>& files) {
    out << "### Peak heap of a load, as a multiple of the file size (in brackets: what the tree "
           "keeps after the load)\n\n";
    Header(out, {"file", "LoadFile", "LoadXml", "LoadEncryptedHex", "pugixml", "tinyxml2", "libxml2"});
    for (const CFileView& file : files) {
        // LoadEncryptedHex is also divided by the size of the input file, not by the length of its
        // hex text, so the columns can be compared directly.
        std::vector<std::string> cells = {file.Input().name, file.Memory("LoadFile"),
                                          file.Memory("LoadXml"), file.Memory("LoadEncryptedHex")};
        for (const char* peer : PEERS) cells.push_back(file.Memory(std::string(peer) + ".load"));
        Row(out, cells);
    }
    out << "\n";
}

// The pointers lead into the given vector, so it must not grow or be destroyed while the series is
// in use. Files with a scalePoint of 0 or less are not part of the series; the rest come back in
// ascending order, which the growth figures rely on.
std::vector<const CFileView*> ScalingSeries(const std::vector<CFileView>& files) {
    std::vector<const CFileView*> series;
    for (const CFileView& file : files) {
        if (file.Input().scalePoint > 0) series.push_back(&file);
    }
    std::sort(series.begin(), series.end(), [](const CFileView* a, const CFileView* b) {
        return a->Input().scalePoint < b->Input().scalePoint;
    });
    return series;
}

// Cost per MB of the larger file over that of the smaller one: 1 is linear.
double Growth(const CFileView& small, const CFileView& large, const std::string& op) {
    // Built from the two medians, as different files have no common repetition to pair. Going from
    // 10 MB in 0.1 s to 100 MB in 1.2 s gives 0.012 / 0.010 = 1.20, that is 20 % more cost per MB.
    return (large.Seconds(op) / large.Megabytes()) / (small.Seconds(op) / small.Megabytes());
}

// The rows of a scaling table: each file of the series with every op's
// time (recorded under prefix + op) and its growth over the size before.
void SeriesTable(std::ostringstream& out, const std::vector<const CFileView*>& series,
                 const std::vector<const char*>& ops, const std::string& prefix) {
    std::vector<std::string> header = {"file", "MB"};
    // Two columns per operation, in the same order as the two cells pushed for it below.
    for (const char* op : ops) {
        header.push_back(std::string(op) + " ms");
        header.push_back("growth");
    }
    Header(out, header);
    for (size_t i = 0; i < series.size(); ++i) {
        const CFileView& file = *series[i];
        std::vector<std::string> cells = {file.Input().name, Format("%.1f", file.Megabytes())};
        for (const char* op : ops) {
            const std::string recorded = prefix + op;
            cells.push_back(file.Milliseconds(recorded));
            // The test of i must come first, since series[i - 1] does not exist for the smallest
            // size. Growth is measured against the row directly above, not against the first row,
            // and is a dash when either of the two has no time.
            bool both = i > 0 && file.Ran(recorded) && series[i - 1]->Ran(recorded);
            cells.push_back(both ? Format("%.2f", Growth(*series[i - 1], file, recorded)) : "–");
        }
        Row(out, cells);
    }
    out << "\n";
}

void ScalingTable(std::ostringstream& out, const std::vector<CFileView>& files) {
    std::vector<const CFileView*> series = ScalingSeries(files);
    // A single size has nothing to grow from, so the whole section is left out, heading included.
    if (series.size() < 2) return;
    out << "### Scaling: the export shape at three sizes (ms; growth = cost per MB relative to the "
           "previous size, 1.00 is linear)\n\n";
    SeriesTable(out, series, {"LoadFile", "GetXmlString", "Release", "pugixml.load"}, "");
}

// The same series, each point loaded in a process of its own, so that every
// size starts from an empty heap and pays for its fresh pages alike.
void FreshScalingTable(std::ostringstream& out, const std::vector<CFileView>& files) {
    std::vector<const CFileView*> series = ScalingSeries(files);
    // The size test guards back(), which is undefined on an empty vector. The largest point alone
    // decides whether the section appears; smaller points without a fresh time still get a row,
    // with dashes or their failure.
    if (series.size() < 2 || !series.back()->Ran("fresh LoadFile")) return;
    out << "### Scaling in fresh processes: each point loaded and released by a process of its "
           "own (ms; growth as above)\n\n";
    // The prefix is used only for the lookup: the column reads "LoadFile" while the times come
    // from "fresh LoadFile".
    SeriesTable(out, series,
                {"LoadFile", "Release", "pugixml.load", "pugixml.release", "tinyxml2.load", "libxml2.load"},
                "fresh ");
}

// One cell of the targets table: the figure and whether it meets the bound.
std::string Verdict(double value, double bound, bool atLeast, bool strict, const char* format) {
    // Has to precede the comparisons: they are all false for NAN, so an operation that could not
    // run would be reported as missed.
    if (std::isnan(value)) return "–";
    // The unrounded value is judged, so the text can look contradictory: 0.996 against "at least
    // 1" prints as "1.00 **missed**". The strict flag matters only when the value equals the
    // bound.
    bool met = atLeast ? (strict ? value > bound : value >= bound)
                       : (strict ? value < bound : value <= bound);
    return Format(format, value) + (met ? " ok" : " **missed**");
}

void TargetsTable(std::ostringstream& out, const std::vector<CFileView>& files) {
    out << "### Targets (ok / **missed**; a dash where a side could not run)\n\n"
           "LoadFile speed ÷ tinyxml2 > 1, ÷ libxml2 > 1, ÷ pugixml ≥ 0.6; GetXmlString speed ÷ "
           "pugixml save ≥ 1 and ÷ tinyxml2 save > 1; SaveFile speed ÷ pugixml save_file (same "
           "folder) ≥ 0.8; Release ≤ 3 % of LoadFile's time; LoadFile peak heap ≤ 1.2 × "
           "pugixml's (shown: ours ÷ theirs) and the tree kept ≤ pugixml's.\n\n";
    Header(out, {"file", "Load ÷ tinyxml2", "Load ÷ libxml2", "Load ÷ pugixml",
                 "GetXmlString ÷ pugixml", "GetXmlString ÷ tinyxml2",
                 "SaveFile ÷ pugixml save_file", "Release ÷ LoadFile", "peak ÷ pugixml",
                 "kept ÷ pugixml"});
    for (const CFileView& file : files) {
        // Takes two full operation names, the second including its ".load" or ".save" suffix. NAN
        // becomes a dash in Verdict, so failure reasons do not appear in this table.
        auto ratio = [&](const char* op, const char* peer) {
            return file.Ran(op) && file.Ran(peer) ? file.SpeedRatio(op, peer) : NAN;
        };
        const bool bothLoaded = file.Ran("LoadFile") && file.Ran("pugixml.load");
        // Both multiples have the same file size as divisor, so it cancels out and the quotient is
        // simply our bytes over theirs: 2.2 against 2.0 gives 1.10.
        double peak = bothLoaded ? file.PeakMultiple("LoadFile") / file.PeakMultiple("pugixml.load")
                                 : NAN;
        double kept = bothLoaded
                          ? file.RetainedMultiple("LoadFile") / file.RetainedMultiple("pugixml.load")
                          : NAN;
        double release = file.Ran("Release") && file.Ran("LoadFile")
                             ? file.Seconds("Release") / file.Seconds("LoadFile")
                             : NAN;
        // The two flags are atLeast and strict: true, true means above the bound, true, false at
        // least the bound, and false, false at most the bound. The bounds are repeated in the
        // heading text above, so a changed target must be edited in both places. Release uses
        // three decimals because with two, 0.034 would print as 0.03, the bound itself.
        Row(out, {file.Input().name, Verdict(ratio("LoadFile", "tinyxml2.load"), 1, true, true, "%.2f"),
                  Verdict(ratio("LoadFile", "libxml2.load"), 1, true, true, "%.2f"),
                  Verdict(ratio("LoadFile", "pugixml.load"), 0.6, true, false, "%.2f"),
                  Verdict(ratio("GetXmlString", "pugixml.save"), 1, true, false, "%.2f"),
                  Verdict(ratio("GetXmlString", "tinyxml2.save"), 1, true, true, "%.2f"),
                  Verdict(ratio("SaveFile", "pugixml.save_file"), 0.8, true, false, "%.2f"),
                  Verdict(release, 0.03, false, false, "%.3f"),
                  Verdict(peak, 1.2, false, false, "%.2f"),
                  Verdict(kept, 1, false, false, "%.2f")});
    }
    std::vector<const CFileView*> series = ScalingSeries(files);
    if (series.size() >= 2) {
        // Only the two largest sizes are judged; growth between smaller ones is visible in the
        // scaling tables but has no bound.
        const CFileView& small = *series[series.size() - 2];
        const CFileView& large = *series.back();
        auto growth = [&](const std::string& op) {
            return small.Ran(op) && large.Ran(op) ? Growth(small, large, op) : NAN;
        };
        // Judged on the fresh processes where they ran: in one process the
        // sizes do not start from the same heap.
        const bool fresh = large.Ran("fresh LoadFile");
        const std::string prefix = fresh ? "fresh " : "";
        out << "\nLinear cost" << (fresh ? ", each size in a process of its own" : "")
            << ": LoadFile per MB at " << large.Input().name << " ÷ at " << small.Input().name
            << " = " << Verdict(growth(prefix + "LoadFile"), 1.1, false, false, "%.2f")
            << " (bound 1.10, about 10× the time for 10× the size; pugixml "
            << Format("%.2f", growth(prefix + "pugixml.load"));
        if (fresh) {
            out << "; in one process: " << Format("%.2f", growth("LoadFile")) << ", pugixml "
                << Format("%.2f", growth("pugixml.load"));
        }
        out << ").\n";
    }
    out << "\n";
}

void Failures(std::ostringstream& out, const std::vector<CFileView>& files) {
    // Only operations named here are reported, so a new operation whose failure should be listed
    // must be added. The order also sets the order of the lines within each file.
    const char* const OPS[] = {"check", "LoadFile", "LoadXml", "GetXmlString", "SaveFile",
                               "GetEncryptedHex", "LoadEncryptedHex", "pugixml.load", "pugixml.save_file",
                               "tinyxml2.load", "libxml2.load", "fresh qor", "fresh pugixml",
                               "fresh tinyxml2", "fresh libxml2", "fresh LoadFile",
                               "fresh pugixml.load", "fresh tinyxml2.load", "fresh libxml2.load"};
    // Collected separately so that the heading is written only when there is something to list.
    std::ostringstream list;
    for (const CFileView& file : files) {
        for (const char* op : OPS) {
            // The failure text alone counts, whether or not the operation also has times.
            std::string why = file.Failure(op);
            if (!why.empty()) list << "- " << file.Input().name << ": " << op << ": " << why << "\n";
        }
    }
    if (list.str().empty()) return;
    out << "### Failures\n\n" << list.str() << "\n";
}

}  // namespace

std::string MarkdownReport(const RunDescription& run, const std::vector<FileResult>& results) {
    std::vector<CFileView> files;
    // The views refer to elements of the caller's vector, which stays alive for the whole call;
    // nothing of them remains in the returned string.
    for (const FileResult& result : results) files.emplace_back(result);
    std::ostringstream out;
    out << "Run of " << run.date << " on " << run.machine << ".\n\n"
        << "- library: " << (run.revision.empty() ? "working tree" : run.revision) << "; build: "
        << run.build << "\n"
        << "- peers: " << run.peers << "\n"
        << "- corpus: " << run.corpus << "; " << run.repetitions
        << " repetitions, medians; files in the page cache\n\n";
    // Written by hand instead of through Header, because the last column is prose and must not be
    // right-aligned.
    out << "| file | MB | content |\n|---|---:|---|\n";
    for (const CFileView& file : files) {
        out << "| " << file.Input().name << " | " << Format("%.1f", file.Megabytes()) << " | "
            << file.Input().description << file.RepetitionNote(run.repetitions) << " |\n";
    }
    out << "\n";
    LoadTable(out, files);
    SaveTable(out, files);
    EncryptedAndReleaseTable(out, files);
    MemoryTable(out, files);
    ScalingTable(out, files);
    // Must follow ScalingTable, as its heading says "growth as above". It needs at least two sizes
    // as well, so it never appears without that table.
    FreshScalingTable(out, files);
    TargetsTable(out, files);
    Failures(out, files);
    return out.str();
}

}  // namespace bench
