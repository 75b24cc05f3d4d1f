// SPDX-License-Identifier: MIT
// qorxml: the library from a shell. Checks, prints, formats, repairs,
// compares, encrypts and decrypts XML files; `check` shows the result
// records of the reader and the tolerant parser, which the library's
// interface never shows, and `repair` writes the tree the parser built
// from a text that is not well-formed. Built on the library's static parts,
// so it needs no shared library at run time.
//
// Exit status: 0 success; 1 the answer is no (not well-formed, not equal)
// or a text does not load; 2 a usage error, or a file that cannot be read
// or written. Every failure is one line on standard error,
// "qorxml: PATH: reason"; standard output carries only the payload.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "element/element_object.h"
#include "element/tree_xml.h"
#include "encoding/text_converter.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/codepages/utf8_text.h"
#include "platform/errors/system_error.h"
#include "platform/files/file_stream.h"
#include "platform/process/command_line.h"
#include "tools/qorxml/records.h"

#ifndef QORXML_VERSION
#define QORXML_VERSION "unknown"
#endif

namespace qorxml {

namespace {

using qor::WideString;

constexpr int EXIT_OK = 0;
constexpr int EXIT_NO = 1;
constexpr int EXIT_TROUBLE = 2;

// Standard input or output where a file name is due.
const std::string STANDARD_STREAM = "-";

const char* const MODEL_LEGEND =
    "What the model keeps: elements and their attributes, nothing else. format,\n"
    "repair, encrypt and decrypt drop character data, CDATA sections, comments,\n"
    "processing instructions and the document type declaration; equal compares\n"
    "those trees alone, so <p>10</p> equals <p>99999</p>.\n";

const char* const STREAMS_LEGEND =
    "A FILE, IN, A or B of - is standard input (a pipe too); an OUT of - is\n"
    "standard output. Options may stand before or after the files; -- ends them.\n";

const char* const EXIT_LEGEND =
    "Exit status: 0 success; 1 not well-formed, not equal, or a text that does not\n"
    "load; 2 a usage error, or a file that cannot be read or written.\n";

struct Command {
    const char* name;
    const char* usage;
    const char* summary;  // for the list of commands
    const char* help;     // for COMMAND --help, after the usage line
};

const Command COMMANDS[] = {
    {"check", "qorxml check [--explain | --no-explain] FILE...",
     "read and parse each FILE and print its result records",
     "Reads each FILE (settling its encoding), parses it and prints its result\n"
     "records on standard output, the reader's then the parser's, on one line.\n"
     "With several files each line begins with \"FILE: \". Exit status: the worst\n"
     "of the files': 0 well-formed, 1 not well-formed, 2 cannot be read (its\n"
     "file_error record is printed all the same).\n"
     "\n"
     "  --explain     also report each record on standard error, in words:\n"
     "                FILE:LINE:COLUMN: what happened, the line and a caret under\n"
     "                the column (the default when standard error is a terminal)\n"
     "  --no-explain  no such report\n"},
    {"text", "qorxml text FILE", "print FILE's text as the reader decoded it",
     "Prints FILE's text as the reader decoded it, in UTF-8, nothing added\n"
     "(a lone surrogate becomes U+FFFD).\n"},
    {"format", "qorxml format FILE", "load FILE into a tree and print the tree's XML",
     "Loads FILE into a tree and prints the tree's XML, as SaveFile writes it:\n"
     "the declaration, one element per line, attributes in name order. Exit 1\n"
     "when FILE is not well-formed (qorxml repair writes it all the same).\n"},
    {"repair", "qorxml repair [--explain | --no-explain] IN OUT",
     "write the tree the parser built from IN, every fault repaired",
     "Writes to OUT the tree that the parser built from IN, every fault repaired:\n"
     "what format would print had IN been well-formed. Says on standard error how\n"
     "many faults it repaired. Of several top-level elements only the first is\n"
     "kept; a text without an element gives exit 1 and writes nothing.\n"
     "\n"
     "  --explain     also report each repair in words (as check --explain)\n"
     "  --no-explain  no such report\n"},
    {"equal", "qorxml equal A B", "exit 0 when A and B load to equal trees, 1 when not",
     "Exit 0 when A and B load to equal trees (the same serialised XML, whatever\n"
     "the files' encodings), 1 when not or when either does not load.\n"},
    {"encrypt", "qorxml encrypt --key-file K IN OUT",
     "load IN and save it to OUT in the encrypted form",
     "Loads the XML file IN and saves the tree to OUT in the encrypted form:\n"
     "AES-128 under the key in K, as upper-case hexadecimal digits.\n"},
    {"decrypt", "qorxml decrypt --key-file K IN OUT",
     "load the encrypted form IN and save it to OUT as XML",
     "Loads the encrypted form IN with the key in K and saves the tree to OUT as\n"
     "XML. Exit 1 for a wrong key or a file that is no encrypted form.\n"},
};

const char* const KEY_LEGEND =
    "The key file K holds 32 hexadecimal digits (a line end, LF or CR LF, may\n"
    "follow) or exactly 16 raw bytes; - reads it from standard input. Keys are\n"
    "never taken on the command line, where other users could read them.\n";

const Command* FindCommand(const std::string& name) {
    for (const Command& command : COMMANDS) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

std::string MainHelp() {
    std::string text = "usage: qorxml COMMAND [OPTIONS] ARGUMENTS\n\nCommands:\n";
    for (const Command& command : COMMANDS) {
        std::string usage = command.usage + std::strlen("qorxml ");
        text += "  " + usage + "\n      " + command.summary + "\n";
    }
    text += "  -h, --help      this text; qorxml COMMAND --help tells of one command\n"
            "  --version       the program's version\n\n";
    text += std::string(MODEL_LEGEND) + "\n" + STREAMS_LEGEND + "\n" + KEY_LEGEND + "\n" +
            EXIT_LEGEND + "\n" + RECORD_LEGEND;
    return text;
}

std::string CommandHelp(const Command& command) {
    std::string text = std::string("usage: ") + command.usage + "\n\n" + command.help;
    const std::string name = command.name;
    if (name == "format" || name == "repair" || name == "equal" || name == "encrypt" ||
        name == "decrypt") {
        text += std::string("\n") + MODEL_LEGEND;
    }
    if (name == "encrypt" || name == "decrypt") text += std::string("\n") + KEY_LEGEND;
    text += std::string("\n") + STREAMS_LEGEND;
    if (name == "check" || name == "repair") text += std::string("\n") + RECORD_LEGEND;
    return text;
}

// The name a file is reported by.
std::string Shown(const std::string& path, bool output) {
    if (path == STANDARD_STREAM) return output ? "standard output" : "standard input";
    return Visible(path);
}

void Say(const std::string& path, bool output, const std::string& text) {
    std::string line = "qorxml: " + Shown(path, output) + ": " + Visible(text) + "\n";
    std::fputs(line.c_str(), stderr);
}

int Fail(const std::string& path, bool output, const std::string& reason, int status) {
    Say(path, output, reason);
    return status;
}

int Usage(const Command* command, const std::string& problem) {
    std::string text = "qorxml: " + (command != nullptr ? std::string(command->name) + ": " : "") +
                       problem + "\n";
    text += command != nullptr ? std::string("usage: ") + command->usage + "\n"
                               : "usage: qorxml COMMAND [OPTIONS] ARGUMENTS\n";
    text += std::string("(see qorxml ") + (command != nullptr ? command->name + std::string(" ") : "") +
            "--help)\n";
    std::fputs(text.c_str(), stderr);
    return EXIT_TROUBLE;
}

// The system's message for the last error of a failed platform step.
std::string LastErrorText() {
    int32_t code = qor::platform::LastErrorCode();
    WideString message = qor::platform::ErrorMessageText(code);
    std::string text = qor::platform::ToUtf8(message.data(), message.size());
    return text.empty() ? "error " + std::to_string(code) : text;
}

WideString PathOf(const std::string& utf8) {
    return qor::platform::FromUtf8(utf8.data(), utf8.size());
}

bool WriteOut(const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

int WriteOutFailed() { return Fail(STANDARD_STREAM, true, std::strerror(errno), EXIT_TROUBLE); }

// A document read from a file or standard input, with its records.
struct Document {
    qor::CXmlDoc doc;
    bool read = false;
    std::vector<Record> records;

    void Read(const std::string& path) {
        read = path == STANDARD_STREAM
                   ? qor::ReadDocumentInput(doc.docText, &doc.resultLog, &doc.docFlags)
                   : qor::ReadDocumentFile(PathOf(path).c_str(), doc.docText, &doc.resultLog,
                                           &doc.docFlags);
        if (read) WarnWithoutConversion(path);
    }

    // A file whose code page nothing converts here reads as an empty text,
    // and its records alone do not say why. The read record names the
    // encoding the file settled on.
    void WarnWithoutConversion(const std::string& path) const {
        for (const Record& record : ReadRecords(doc.resultLog)) {
            if (record.name != "read") continue;
            const std::string name = record.Value("encoding");
            if (name.empty() || qor::HasConversion(PathOf(name).c_str())) return;
            Say(path, false, "its code page (" + Visible(name) +
                                 ") has no conversion here; it reads as an empty text");
            return;
        }
    }

    // The parse's answer: well-formed with one top-level element.
    bool Parse() {
        bool wellFormed = doc.ParseDocument();
        records = ReadRecords(doc.resultLog);
        return wellFormed;
    }

    // Why the file cannot be read, from its file_error record.
    std::string ReadFailure() const {
        for (const Record& record : ReadRecords(doc.resultLog)) {
            if (record.name == "file_error") return record.Value("msg");
        }
        return "cannot be read";
    }

    std::vector<Record> ParserRecords() const {
        std::vector<Record> faults;
        for (const Record& record : records) {
            if (IsParserRecord(record)) faults.push_back(record);
        }
        return faults;
    }

    std::string NotWellFormed() const {
        std::vector<Record> faults = ParserRecords();
        if (faults.empty()) return doc.docText.empty() ? "is empty" : "not well-formed";
        TextPlaces places(doc.docText);
        const Record& first = faults.front();
        int64_t offset = first.Number("offset");
        std::string where = offset >= 0 ? " at " + places.Place(offset) : "";
        if (faults.size() == 1) return "not well-formed" + where + ": " + DescribeBriefly(first);
        return "not well-formed: " + std::to_string(faults.size()) + " faults, the first" + where +
               ": " + DescribeBriefly(first);
    }
};

// Releases the element it holds, on every path.
struct Tree {
    qor::CImplQorXMLObject* element = new qor::CImplQorXMLObject();
    Tree() = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() { element->Release(); }
};

// Reads path and loads its root into tree. EXIT_OK, or the status of a
// failure already reported.
int LoadTree(const std::string& path, Document& document, Tree& tree) {
    document.Read(path);
    if (!document.read) return Fail(path, false, document.ReadFailure(), EXIT_TROUBLE);
    if (!document.Parse()) return Fail(path, false, document.NotWellFormed(), EXIT_NO);
    document.doc.ResetCursor();
    if (!document.doc.FindNextElement(nullptr)) return Fail(path, false, "holds no element", EXIT_NO);
    qor::LoadDocumentRoot(*tree.element, document.doc);
    return EXIT_OK;
}

// The tree the parser built from a text that need not be well-formed. The
// parser closes an element still open at the end of the text empty and
// moves its content up after it, so such elements all end up at the top
// level, each followed by what it held: here each takes what follows it
// back as its children, as if the text had closed it at its end. Of the
// top-level elements that remain, the first is the tree; dropped tells how
// many others there were.
int RepairedTree(const std::string& path, Document& document, Tree& tree, size_t& dropped) {
    document.Read(path);
    if (!document.read) return Fail(path, false, document.ReadFailure(), EXIT_TROUBLE);
    document.Parse();
    qor::CXmlDoc& doc = document.doc;
    std::vector<std::unique_ptr<Tree>> tops;
    std::vector<bool> open;
    doc.ResetCursor();
    while (doc.FindNextElement(nullptr)) {
        tops.push_back(std::make_unique<Tree>());
        qor::LoadDocumentRoot(*tops.back()->element, doc);
        // A top-level element has no enclosing one whose end tag could have
        // closed it: unended, it was open at the end of the text.
        open.push_back((doc.EntryAt(doc.currentIndex).flags & qor::ENTRY_UNENDED) != 0);
    }
    if (tops.empty()) return Fail(path, false, "holds no element, so there is no tree to write", EXIT_NO);
    // From the last one back: an open element takes everything after it.
    std::vector<size_t> following;
    for (size_t i = tops.size(); i-- > 0;) {
        if (open[i]) {
            for (auto at = following.rbegin(); at != following.rend(); ++at) {
                tops[i]->element->AddChild(tops[*at]->element);
            }
            following.clear();
        }
        following.push_back(i);
    }
    dropped = following.size() - 1;
    std::swap(tree.element, tops[following.back()]->element);
    return EXIT_OK;
}

// Writes the serialised tree to path, in UTF-8 without a mark, as SaveFile
// does, or to standard output.
int SaveTree(Tree& tree, const std::string& path) {
    WideString text = tree.element->GetXmlString();
    if (path == STANDARD_STREAM) {
        return WriteOut(qor::platform::ToUtf8(text.data(), text.size())) ? EXIT_OK : WriteOutFailed();
    }
    qor::ResultLog log;
    uint32_t flags = 0;
    if (qor::WriteDocumentFile(PathOf(path).c_str(), text, &log, &flags)) return EXIT_OK;
    for (const Record& record : ReadRecords(log)) {
        if (record.name == "file_error") return Fail(path, true, record.Value("msg"), EXIT_TROUBLE);
    }
    return Fail(path, true, "cannot be written", EXIT_TROUBLE);
}

// The whole content of a file, or of standard input. False (reported) when
// it cannot be read.
bool ReadBytes(const std::string& path, std::string& bytes, int64_t limit) {
    qor::platform::CFileStream stream;
    bool opened = path == STANDARD_STREAM ? stream.OpenStandardInput(limit)
                                          : stream.OpenForReading(PathOf(path).c_str(), limit);
    int64_t size = -1;
    if (opened && stream.Seek(0, qor::platform::STREAM_FROM_END)) size = stream.Tell();
    if (size > limit) {
        qor::platform::SetLastErrorReason(qor::platform::SYSTEM_ERROR_FILE_TOO_LARGE);
        size = -1;
    }
    if (size >= 0 && stream.Seek(0, qor::platform::STREAM_FROM_START)) {
        bytes.assign(static_cast<size_t>(size), '\0');
        if (size == 0 || stream.Read(&bytes[0], bytes.size()) == bytes.size()) return true;
    }
    Fail(path, false, LastErrorText(), EXIT_TROUBLE);
    return false;
}

// A key of 16 bytes from its file. Wiped when it ends.
struct Key {
    unsigned char bytes[16] = {};
    ~Key() {
        volatile unsigned char* wipe = bytes;
        for (int i = 0; i < 16; ++i) wipe[i] = 0;
    }
};

int HexDigit(unsigned char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

int ReadKey(const std::string& path, Key& key) {
    std::string content;
    if (!ReadBytes(path, content, 1 << 20)) return EXIT_TROUBLE;
    struct Wipe {
        std::string& text;
        ~Wipe() { std::fill(text.begin(), text.end(), '\0'); }
    } wipe{content};
    if (content.size() == 16) {
        std::memcpy(key.bytes, content.data(), 16);
        return EXIT_OK;
    }
    // A line end as an editor leaves it, LF or CR LF.
    size_t digits = content.size();
    if (digits == 33 && content[32] == '\n') digits = 32;
    if (digits == 34 && content[32] == '\r' && content[33] == '\n') digits = 32;
    bool good = digits == 32;
    for (size_t i = 0; good && i < 16; ++i) {
        int high = HexDigit(static_cast<unsigned char>(content[2 * i]));
        int low = HexDigit(static_cast<unsigned char>(content[2 * i + 1]));
        good = high >= 0 && low >= 0;
        key.bytes[i] = static_cast<unsigned char>(good ? high * 16 + low : 0);
    }
    if (good) return EXIT_OK;
    return Fail(path, false, "must hold 32 hexadecimal digits or exactly 16 bytes", EXIT_TROUBLE);
}

// The options and arguments of every command.
struct Arguments {
    std::vector<std::string> files;
    std::string in, out;
    std::string keyFile;
    bool explain = false;
    bool noExplain = false;
    bool help = false;

    bool Explaining() const {
        if (explain) return true;
        if (noExplain) return false;
        return qor::platform::IsTerminal(stderr);
    }
};

int Check(const Arguments& arguments) {
    const bool several = arguments.files.size() > 1;
    const bool explaining = arguments.Explaining();
    int worst = EXIT_OK;
    for (const std::string& file : arguments.files) {
        Document document;
        document.Read(file);
        bool wellFormed = document.read && document.Parse();
        if (!document.read) document.records = ReadRecords(document.doc.resultLog);
        const WideString& log = document.doc.resultLog;
        std::string line = Visible(qor::platform::ToUtf8(log.data(), log.size())) + "\n";
        if (several) line = Shown(file, false) + ": " + line;
        if (!WriteOut(line)) return WriteOutFailed();
        int status = !document.read ? EXIT_TROUBLE : wellFormed ? EXIT_OK : EXIT_NO;
        if (!document.read) Fail(file, false, document.ReadFailure(), EXIT_TROUBLE);
        if (explaining) {
            std::string report = Explain(Shown(file, false), document.records, document.doc.docText);
            std::fputs(report.c_str(), stderr);
        }
        worst = std::max(worst, status);
    }
    return worst;
}

int Text(const Arguments& arguments) {
    Document document;
    document.Read(arguments.in);
    if (!document.read) return Fail(arguments.in, false, document.ReadFailure(), EXIT_TROUBLE);
    const WideString& text = document.doc.docText;
    return WriteOut(qor::platform::ToUtf8(text.data(), text.size())) ? EXIT_OK : WriteOutFailed();
}

int Format(const Arguments& arguments) {
    Document document;
    Tree tree;
    int status = LoadTree(arguments.in, document, tree);
    return status != EXIT_OK ? status : SaveTree(tree, STANDARD_STREAM);
}

int Repair(const Arguments& arguments) {
    Document document;
    Tree tree;
    size_t dropped = 0;
    int status = RepairedTree(arguments.in, document, tree, dropped);
    if (document.read && arguments.Explaining()) {
        std::string report = Explain(Shown(arguments.in, false), document.ParserRecords(),
                                     document.doc.docText);
        std::fputs(report.c_str(), stderr);
    }
    if (status != EXIT_OK) return status;
    status = SaveTree(tree, arguments.out);
    if (status != EXIT_OK) return status;
    size_t faults = document.ParserRecords().size();
    std::string count = faults == 0   ? "well-formed, nothing to repair"
                        : faults == 1 ? "1 fault repaired"
                                      : std::to_string(faults) + " faults repaired";
    if (dropped > 0) {
        count += "; " + std::to_string(dropped) + " more top-level element" + (dropped == 1 ? "" : "s") +
                 " left out";
    }
    Say(arguments.in, false, count);
    return EXIT_OK;
}

int Equal(const Arguments& arguments) {
    if (arguments.in == STANDARD_STREAM && arguments.out == STANDARD_STREAM) {
        return Usage(FindCommand("equal"), "only one of A and B can be standard input (-)");
    }
    Tree trees[2];
    for (int i = 0; i < 2; ++i) {
        Document document;
        int status = LoadTree(i == 0 ? arguments.in : arguments.out, document, trees[i]);
        if (status != EXIT_OK) return status;
    }
    return trees[0].element->IsEqual(trees[1].element) == 1 ? EXIT_OK : EXIT_NO;
}

int Encrypt(const Arguments& arguments) {
    Key key;
    int status = ReadKey(arguments.keyFile, key);
    if (status != EXIT_OK) return status;
    Document document;
    Tree tree;
    status = LoadTree(arguments.in, document, tree);
    if (status != EXIT_OK) return status;
    if (arguments.out != STANDARD_STREAM) {
        if (tree.element->SaveEncryptedFile(PathOf(arguments.out).c_str(), key.bytes, 16) == 1) {
            return EXIT_OK;
        }
        return Fail(arguments.out, true, LastErrorText(), EXIT_TROUBLE);
    }
    char* hex = tree.element->GetEncryptedHex(key.bytes, 16);
    if (hex == nullptr) return Fail(arguments.in, false, "cannot be encrypted", EXIT_TROUBLE);
    bool written = WriteOut(hex);
    std::free(hex);
    return written ? EXIT_OK : WriteOutFailed();
}

int Decrypt(const Arguments& arguments) {
    Key key;
    int status = ReadKey(arguments.keyFile, key);
    if (status != EXIT_OK) return status;
    Tree tree;
    std::string form;
    // Read once, whatever IN is: a pipe read to its end cannot be read again
    // to tell a file that cannot be read from one that does not decrypt.
    if (!ReadBytes(arguments.in, form, qor::TEXT_FILE_SIZE_LIMIT - 1)) return EXIT_TROUBLE;
    // A form often ends in a line end, which is no part of it.
    while (!form.empty() && (form.back() == '\n' || form.back() == '\r')) form.pop_back();
    const int32_t loaded =
        form.empty() ? 0 : tree.element->LoadEncryptedHex(form.c_str(), key.bytes, 16);
    if (loaded == 0) {
        return Fail(arguments.in, false,
                    form.empty() ? "is empty"
                                 : "does not decrypt to a document (a wrong key, or no encrypted form)",
                    EXIT_NO);
    }
    return SaveTree(tree, arguments.out);
}

// Fewer positional arguments than the command takes: the usage, with what
// is missing.
int MissingArguments(const Command& command, const Arguments& arguments) {
    const std::string name = command.name;
    if (name == "check" && arguments.files.empty()) return Usage(&command, "no FILE given");
    if ((name == "text" || name == "format") && arguments.in.empty()) {
        return Usage(&command, "no FILE given");
    }
    if (name == "equal" && (arguments.in.empty() || arguments.out.empty())) {
        return Usage(&command, "needs two files, A and B");
    }
    if ((name == "repair" || name == "encrypt" || name == "decrypt") &&
        (arguments.in.empty() || arguments.out.empty())) {
        return Usage(&command, "needs IN and OUT");
    }
    if ((name == "encrypt" || name == "decrypt") && arguments.keyFile.empty()) {
        return Usage(&command, "needs --key-file K");
    }
    return EXIT_OK;
}

int Run(const std::vector<std::string>& words) {
    if (words.empty()) return Usage(nullptr, "no command given");
    const std::string& first = words.front();
    const Command* command = FindCommand(first);
    if (command == nullptr && !first.empty() && first[0] != '-') {
        return Usage(nullptr, "unknown command " + Visible(first));
    }

    CLI::App app("qorxml", "qorxml");
    // A path such as /tmp/x is a file on Windows too (under Wine, or with
    // forward slashes), never an option.
    app.allow_windows_style_options(false);
    app.set_help_flag();
    bool help = false, version = false;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.require_subcommand(0, 1);
    Arguments arguments;
    for (const Command& each : COMMANDS) {
        CLI::App* sub = app.add_subcommand(each.name, each.summary);
        sub->allow_windows_style_options(false);
        sub->set_help_flag();
        sub->add_flag("-h,--help", arguments.help);
        const std::string name = each.name;
        if (name == "check" || name == "repair") {
            CLI::Option* on = sub->add_flag("--explain", arguments.explain);
            sub->add_flag("--no-explain", arguments.noExplain)->excludes(on);
        }
        if (name == "encrypt" || name == "decrypt") sub->add_option("--key-file", arguments.keyFile);
        // Every argument is optional here, so that --help needs none; what
        // is missing is said after the parse. equal's A and B are in and out.
        if (name == "check") {
            sub->add_option("FILE", arguments.files);
        } else {
            sub->add_option("IN", arguments.in);
            if (name != "text" && name != "format") sub->add_option("OUT", arguments.out);
        }
    }
    std::vector<std::string> argv{"qorxml"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> pointers;
    for (std::string& word : argv) pointers.push_back(&word[0]);
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& error) {
        std::string what = error.what();
        if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
        return Usage(command, Visible(what));
    }
    if (command == nullptr) {
        if (help) return WriteOut(MainHelp()) ? EXIT_OK : WriteOutFailed();
        if (version) return WriteOut("qorxml " QORXML_VERSION "\n") ? EXIT_OK : WriteOutFailed();
        return Usage(nullptr, "no command given");
    }
    if (arguments.help) return WriteOut(CommandHelp(*command)) ? EXIT_OK : WriteOutFailed();
    int missing = MissingArguments(*command, arguments);
    if (missing != EXIT_OK) return missing;
    // Standard input can be read once: a second reader would find it empty.
    const std::string name = command->name;
    if ((name == "encrypt" || name == "decrypt") && arguments.in == STANDARD_STREAM &&
        arguments.keyFile == STANDARD_STREAM) {
        return Usage(command, "only one of K and IN can be standard input (-)");
    }
    if (std::count(arguments.files.begin(), arguments.files.end(), STANDARD_STREAM) > 1) {
        return Usage(command, "only one FILE can be standard input (-)");
    }
    // A name that is not UTF-8 has no exact UTF-16 form: any stand-in would
    // name another file, which a save would then overwrite.
    std::vector<std::string> names = arguments.files;
    names.insert(names.end(), {arguments.keyFile, arguments.in, arguments.out});
    for (const std::string& each : names) {
        const WideString wide = PathOf(each);
        if (qor::platform::ToUtf8(wide.data(), wide.size()) != each) {
            return Fail(each, false, "the name is not UTF-8", EXIT_TROUBLE);
        }
    }

    if (name == "check") return Check(arguments);
    if (name == "text") return Text(arguments);
    if (name == "format") return Format(arguments);
    if (name == "repair") return Repair(arguments);
    if (name == "equal") return Equal(arguments);
    if (name == "encrypt") return Encrypt(arguments);
    return Decrypt(arguments);
}

}  // namespace

}  // namespace qorxml

int main(int argc, char** argv) {
    qor::platform::UseByteStandardStreams();
    try {
        return qorxml::Run(qor::platform::CommandLineArguments(argc, argv));
    } catch (const std::bad_alloc&) {
        std::fputs("qorxml: out of memory\n", stderr);
        return qorxml::EXIT_TROUBLE;
    }
}
