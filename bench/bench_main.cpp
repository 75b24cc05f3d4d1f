// SPDX-License-Identifier: MIT
// qorxml_bench [options] CORPUS_DIR: measures QorXmlObj and its peers on every
// file of a corpus written by qorxml_bench_corpus and prints the tables.
//
//   --reps N        repetitions per file (default BENCH_REPS or 5)
//   --only a,b      only the files with these names
//   --markdown F    also write the tables to F
//   --budget S      stop repeating a file after S seconds (default 900)
//   --run a,b       only these contestants: floor, qor, pugixml, tinyxml2,
//                   libxml2 (default all; "--run qor" is for profiling)
//   --no-check      skip comparing the trees of LoadFile and LoadXml
//   --fresh NAME    only load and release the one file --only names with
//                   contestant NAME and print the times (what a process of
//                   its own runs for the scaling series)
//
// After the files, "depth" (also a name for --only) times a chain of a
// million levels with plain and with odd names.
//
// Each repetition runs the floor, QorXmlObj and the three peers one after
// the other, starting with a different one each time, so a slow spell of a
// shared machine does not always fall on the same contestant.
//
// The files of the scaling series are then also loaded by each contestant
// in processes of their own (this program again, with --fresh), so that
// every point of the series starts from an empty heap: in this process the
// smaller files' trees land in memory the C library kept from the
// operations before, while the largest needs fresh pages from the kernel.
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/depth_runner.h"
#include "bench/report.h"
#include "bench/runners.h"

#ifndef QOR_BENCH_BUILD
#define QOR_BENCH_BUILD "unknown flags"
#endif

namespace bench {
namespace {

// The depth benchmark's chains: a million levels.
constexpr int DEPTH_LEVELS = 1000000;

// A folder on a RAM file system for saves that the disk should not slow,
// else the corpus folder.
std::string ScratchFolder(const std::string& corpus) {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : corpus;
}

struct Options {
    int repetitions = 5;
    double budgetSeconds = 900;
    std::string only;
    std::string run;
    bool check = true;
    std::string markdown;
    std::string corpus;
    std::string fresh;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    if (const char* reps = std::getenv("BENCH_REPS")) options.repetitions = std::atoi(reps);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--reps" && hasValue) {
            options.repetitions = std::atoi(argv[++i]);
        } else if (arg == "--only" && hasValue) {
            options.only = argv[++i];
        } else if (arg == "--markdown" && hasValue) {
            options.markdown = argv[++i];
        } else if (arg == "--no-check") {
            options.check = false;
        } else if (arg == "--fresh" && hasValue) {
            options.fresh = argv[++i];
        } else if (arg == "--run" && hasValue) {
            options.run = argv[++i];
        } else if (arg == "--budget" && hasValue) {
            options.budgetSeconds = std::atof(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && options.corpus.empty()) {
            options.corpus = arg;
        } else {
            return false;
        }
    }
    return !options.corpus.empty() && options.repetitions >= 1;
}

// True when `list` (comma-separated) is empty or names `name`.
bool Listed(const std::string& list, const std::string& name) {
    if (list.empty()) return true;
    return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

std::string FirstLineWith(const char* path, const char* key) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, std::strlen(key), key) != 0) continue;
        size_t colon = line.find(':');
        size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

RunDescription DescribeRun(const Options& options, const std::string& corpusHeader) {
    RunDescription run;
    char date[64];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    run.date = date;
    struct utsname system;
    uname(&system);
    std::ostringstream machine;
    machine << FirstLineWith("/proc/cpuinfo", "model name") << ", " << sysconf(_SC_NPROCESSORS_ONLN)
            << " cores, "
            << static_cast<int>(std::atof(FirstLineWith("/proc/meminfo", "MemTotal").c_str()) / (1 << 20) + 0.5)
            << " GiB, Linux " << system.release;
    run.machine = machine.str();
    run.build = std::string("g++ ") + __VERSION__ + ", " + QOR_BENCH_BUILD;
    run.corpus = corpusHeader.size() > 2 ? corpusHeader.substr(2) : corpusHeader;
    run.peers = PeerVersions();
    if (const char* revision = std::getenv("BENCH_REVISION")) run.revision = revision;
    run.repetitions = options.repetitions;
    return run;
}

struct Contestant {
    const char* name;
    void (*run)(const RunContext&, CRecorder&);
};

const Contestant ALL[] = {{"floor", RunFloor},
                          {"qor", RunQorXmlObj},
                          {"pugixml", RunPugixml},
                          {"tinyxml2", RunTinyxml2},
                          {"libxml2", RunLibxml2}};

std::vector<Contestant> Contestants(const Options& options) {
    std::vector<Contestant> contestants;
    for (const Contestant& contestant : ALL) {
        if (Listed(options.run, contestant.name)) contestants.push_back(contestant);
    }
    return contestants;
}

// The child's side of --fresh: one load and release, printed as lines of
// "time<TAB>op<TAB>seconds" or "fail<TAB>op<TAB>why".
int RunFreshChild(const Options& options, const std::vector<InputFile>& files) {
    const InputFile* input = nullptr;
    for (const InputFile& file : files) {
        if (file.name == options.only) input = &file;
    }
    const Contestant* contestant = nullptr;
    for (const Contestant& each : ALL) {
        if (options.fresh == each.name) contestant = &each;
    }
    if (input == nullptr || contestant == nullptr) {
        std::fprintf(stderr, "bench: --fresh needs a contestant and one file in --only\n");
        return 2;
    }
    RunContext context{input, nullptr, "", false, true};
    CRecorder recorder(1);
    contestant->run(context, recorder);
    for (const auto& [op, record] : recorder.All()) {
        if (!record.failure.empty()) {
            std::printf("fail\t%s\t%s\n", op.c_str(), record.failure.c_str());
        } else if (!std::isnan(record.seconds[0])) {
            std::printf("time\t%s\t%.9f\n", op.c_str(), record.seconds[0]);
        }
    }
    return 0;
}

// Runs `contestant` on `input` in a process of its own and records what it
// measured under "fresh " and the operation's name.
void RunFresh(const Options& options, const char* contestant, const InputFile& input,
              CRecorder& recorder) {
    int channel[2];
    if (pipe(channel) != 0) {
        recorder.Fail(std::string("fresh ") + contestant, "no pipe");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addclose(&actions, channel[1]);
    std::string program = "/proc/self/exe";
    std::vector<std::string> args = {"qorxml_bench", "--fresh", contestant, "--only", input.name,
                                     options.corpus};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    bool exited = spawned == 0 && waitpid(child, &status, 0) == child;
    if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        recorder.Fail(std::string("fresh ") + contestant, "the process failed");
        return;
    }
    std::istringstream lines(output);
    std::string kind, op, value;
    while (std::getline(lines, kind, '\t') && std::getline(lines, op, '\t') &&
           std::getline(lines, value)) {
        if (kind == "time") recorder.Time("fresh " + op, std::atof(value.c_str()));
        if (kind == "fail") recorder.Fail("fresh " + op, value);
    }
}

void RunFile(const Options& options, const InputFile& input, std::vector<FileResult>& results) {
    std::fprintf(stderr, "bench: %s (%.1f MB)", input.name.c_str(), input.bytes / 1e6);
    QorString text;
    if (!ReadUtf16Text(input, text)) {
        std::fprintf(stderr, " -- cannot read it as %s\n", input.encoding.c_str());
        return;
    }
    results.push_back(FileResult{input, CRecorder(options.repetitions), 0});
    FileResult& result = results.back();
    // Saves go to a RAM file system where there is one, so that the disk's
    // time does not count against the savers.
    RunContext context{&input, &text,
                       ScratchFolder(options.corpus) + "/saved-by-bench-" + std::to_string(getpid()) + ".xml",
                       true};
    const std::vector<Contestant> contestants = Contestants(options);
    const size_t COUNT = contestants.size();
    auto start = std::chrono::steady_clock::now();
    for (int rep = 0; rep < options.repetitions; ++rep) {
        result.recorder.StartRepetition(rep);
        context.verify = options.check && rep == 0;
        for (size_t i = 0; i < COUNT; ++i) contestants[(i + rep) % COUNT].run(context, result.recorder);
        result.repetitions = rep + 1;
        double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, " %d", rep + 1);
        if (spent > options.budgetSeconds) break;
    }
    if (input.scalePoint > 0) {
        std::vector<Contestant> loaders;
        for (const Contestant& contestant : contestants) {
            if (std::strcmp(contestant.name, "floor") != 0) loaders.push_back(contestant);
        }
        std::fprintf(stderr, ", in fresh processes");
        for (int rep = 0; rep < result.repetitions && !loaders.empty(); ++rep) {
            result.recorder.StartRepetition(rep);
            for (size_t i = 0; i < loaders.size(); ++i) {
                RunFresh(options, loaders[(i + rep) % loaders.size()].name, input, result.recorder);
            }
            std::fprintf(stderr, " %d", rep + 1);
        }
    }
    std::fprintf(stderr, "\n");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--reps N] [--only a,b] [--run a,b] [--no-check] [--markdown FILE] "
                     "[--budget SECONDS] [--fresh CONTESTANT] CORPUS_DIR\n",
                     argv[0]);
        return 2;
    }
    std::vector<InputFile> files;
    std::string header;
    if (!ReadManifest(options.corpus, files, header)) return 1;
    xmlInitParser();
    if (!options.fresh.empty()) return RunFreshChild(options, files);
    std::vector<FileResult> results;
    results.reserve(files.size());
    for (const InputFile& input : files) {
        if (Listed(options.only, input.name)) RunFile(options, input, results);
    }
    xmlCleanupParser();
    std::string report = MarkdownReport(DescribeRun(options, header), results);
    if (Listed(options.only, "depth")) {
        report += RunDepth(options.repetitions, DEPTH_LEVELS, ScratchFolder(options.corpus));
    }
    std::fputs(report.c_str(), stdout);
    if (!options.markdown.empty()) {
        std::ofstream out(options.markdown);
        out << report;
        if (!out.good()) {
            std::fprintf(stderr, "bench: cannot write %s\n", options.markdown.c_str());
            return 1;
        }
    }
    return 0;
}
