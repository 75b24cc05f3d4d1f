// qorxml: the library from a shell. Checks, prints, formats, compares,
// encrypts and decrypts XML files; `check` shows what the tolerant parser
// repaired, which the library's interface never shows.
//
// Exit status: 0 success; 1 the operation answered false or 0 (not
// well-formed, not equal, a load that failed); 2 usage error, or a file that
// cannot be read or written. Messages go to standard error; standard output
// carries only the payload, as UTF-8.
#include <QorXmlObj.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/codepages/code_page_conversion.h"

#ifndef QORXML_VERSION
// Used when the build does not define QORXML_VERSION itself; --version then prints "qorxml
// unknown".
#define QORXML_VERSION "unknown"
#endif

namespace {

using qor::WideChar;
using qor::WideString;

constexpr int EXIT_OK = 0;
constexpr int EXIT_FALSE = 1;
constexpr int EXIT_USAGE = 2;

// Goes to standard output on --help, while Usage only points to it. The list is kept by hand, so a
// command added to the dispatch in main needs its line here too.
const char* const kHelp =
    "usage: qorxml COMMAND [ARGS]\n"
    "\n"
    "  check FILE                        parse FILE and print the parser's result records;\n"
    "                                    exit 1 when it is not well-formed\n"
    "  text FILE                         print FILE's text as the reader decoded it\n"
    "  format FILE                       load FILE into a tree and print the tree's XML\n"
    "  equal A B                         exit 0 when A and B load to equal trees, 1 when not\n"
    "  encrypt --key-file K IN OUT       load IN and save it to OUT in the encrypted form\n"
    "  decrypt --key-file K IN OUT       load the encrypted form IN and save it to OUT as XML\n"
    "  --help                            this text\n"
    "  --version                         the program's version\n"
    "\n"
    "The key file holds 32 hexadecimal digits (a trailing newline is allowed) or\n"
    "exactly 16 raw bytes. Keys are never taken on the command line.\n"
    "Exit status: 0 success, 1 the operation answered false, 2 usage or file error.\n";

// Command-line bytes are UTF-8.
WideString FromUtf8(const std::string& bytes) {
    if (bytes.empty()) return WideString();
    // The first call has no output buffer and only returns how many wide characters are needed;
    // the second fills a string of exactly that size. The two bytes C3 A9, for example, give n =
    // 1.
    int n = qor::platform::MultiByteToWideChar(qor::platform::CP_UTF8, 0, bytes.data(),
                                               static_cast<int>(bytes.size()), nullptr, 0);
    WideString text(static_cast<size_t>(n), WideChar(0));
    qor::platform::MultiByteToWideChar(qor::platform::CP_UTF8, 0, bytes.data(),
                                       static_cast<int>(bytes.size()), &text[0], n);
    return text;
}

// A lone surrogate becomes U+FFFD (EF BF BD).
std::string ToUtf8(const WideChar* text, size_t length) {
    if (length == 0) return std::string();
    std::string out;
    // Convert in slices so that no single call sees a length beyond int.
    const size_t slice = 1 << 20;
    // There is no step in the loop header because a slice may come out one unit short; pos moves
    // on by the count actually converted.
    for (size_t pos = 0; pos < length;) {
        size_t count = std::min(slice, length - pos);
        // Keep a surrogate pair together.
        if (pos + count < length && text[pos + count - 1] >= 0xD800 &&
            text[pos + count - 1] <= 0xDBFF) {
            // With a high surrogate at index 1048575 of a longer text, the first slice takes
            // 1048575 units and the next one starts at that surrogate. Only a full slice that is
            // not the last can shrink, so count never reaches 0 and the loop always advances.
            --count;
        }
        int n = qor::platform::WideCharToMultiByte(qor::platform::CP_UTF8, 0, text + pos,
                                                   static_cast<int>(count), nullptr, 0,
                                                   nullptr, nullptr);
        // The old end of out has to be noted before the resize, since the slice is written from
        // there.
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(n));
        qor::platform::WideCharToMultiByte(qor::platform::CP_UTF8, 0, text + pos,
                                           static_cast<int>(count), &out[at], n, nullptr,
                                           nullptr);
        pos += count;
    }
    return out;
}

bool WriteOut(const std::string& bytes) {
    // The flush belongs to the test: output sits in a buffer, so an error such as a full disk may
    // appear only when it is flushed. An empty payload counts as written.
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

// Returns the status as well as printing, so that a caller can report and leave in one statement.
int Usage(const char* message) {
    std::fprintf(stderr, "qorxml: %s\n(see qorxml --help)\n", message);
    return EXIT_USAGE;
}

// Distinguishes "cannot be read" (exit 2) from "does not load" (exit 1).
bool IsReadable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        // errno is read straight after the failed fopen, before another library call can change
        // it.
        std::fprintf(stderr, "qorxml: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fclose(f);
    return true;
}

// The element a command works on, released on every path.
struct Element {
    // Creation can yield null, so each command tests object before using it. Do not copy an
    // Element: both copies would release the same object.
    IQorXMLObject* object = CreateQorXmlObjInstance();
    ~Element() {
        if (object != nullptr) object->Release();
    }
};

// The length alone decides the form: 16 bytes are a raw key, 32 are hexadecimal digits. When this
// returns false, key may already be partly filled and must not be used.
bool ReadKeyFile(const std::string& path, unsigned char key[16]) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    // Larger than the longest accepted file, 33 bytes, so that a file that is too long shows up as
    // a wrong length instead of being cut to a valid one.
    unsigned char buffer[40];
    size_t n = std::fread(buffer, 1, sizeof(buffer), f);
    std::fclose(f);
    // Sixteen characters that happen to be hexadecimal digits are still taken as raw bytes.
    if (n == 16) {
        std::memcpy(key, buffer, 16);
        return true;
    }
    if (n == 33 && buffer[32] == '\n') n = 32;
    if (n != 32) return false;
    for (int i = 0; i < 16; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            // Key byte i comes from characters 2i and 2i + 1, high digit first: "3f" gives 3, then
            // 3 * 16 + 15 = 63.
            unsigned char c = buffer[2 * i + k];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        key[i] = static_cast<unsigned char>(value);
    }
    return true;
}

// A file whose code page nothing converts here reads as an empty text, and
// its records alone do not say why.
void WarnWithoutConversion(const std::string& file) {
    // An empty name means there is nothing to warn about. The warning does not change the exit
    // status.
    const WideString name = qor::FindEncodingWithoutConversion(FromUtf8(file).c_str());
    if (name.empty()) return;
    std::fprintf(stderr, "qorxml: %s: its code page (%s) has no conversion here; it reads as an empty text\n",
                 file.c_str(), ToUtf8(name.data(), name.size()).c_str());
}

int Check(const std::string& file) {
    qor::CXmlDoc doc;
    bool read = qor::ReadDocumentFile(FromUtf8(file).c_str(), doc.docText, &doc.resultLog,
                                      &doc.docFlags);
    if (read) WarnWithoutConversion(file);
    // A text that could not be read is not parsed.
    bool wellFormed = read && doc.ParseDocument();
    // The records are printed before the read result is tested, so a failed read still shows its
    // records and then exits with 2.
    if (!WriteOut(ToUtf8(doc.resultLog.data(), doc.resultLog.size()) + "\n")) return EXIT_USAGE;
    if (!read) return EXIT_USAGE;
    return wellFormed ? EXIT_OK : EXIT_FALSE;
}

int Text(const std::string& file) {
    qor::CXmlDoc doc;
    // The text is not parsed, so a file that is not well-formed prints as well; no newline is
    // added.
    if (!qor::ReadDocumentFile(FromUtf8(file).c_str(), doc.docText, &doc.resultLog,
                               &doc.docFlags)) {
        std::fprintf(stderr, "qorxml: %s: cannot be read\n", file.c_str());
        return EXIT_USAGE;
    }
    WarnWithoutConversion(file);
    return WriteOut(ToUtf8(doc.docText.data(), doc.docText.size())) ? EXIT_OK : EXIT_USAGE;
}

int Format(const std::string& file) {
    if (!IsReadable(file)) return EXIT_USAGE;
    WarnWithoutConversion(file);
    Element e;
    if (e.object == nullptr) return EXIT_USAGE;
    if (e.object->LoadFile(FromUtf8(file).c_str()) == 0) {
        std::fprintf(stderr, "qorxml: %s: does not load (not well-formed)\n", file.c_str());
        return EXIT_FALSE;
    }
    QorString xml = e.object->GetXmlString();
    return WriteOut(ToUtf8(xml.data(), xml.size()))
               ? EXIT_OK
               : EXIT_USAGE;
}

int Equal(const std::string& a, const std::string& b) {
    Element ea, eb;
    if (ea.object == nullptr || eb.object == nullptr) return EXIT_USAGE;
    // Both files take the same steps, and the first failure ends the command. The pairs only
    // borrow the pointers; ea and eb still do the releasing.
    for (auto [element, file] : {std::pair{ea.object, &a}, std::pair{eb.object, &b}}) {
        WarnWithoutConversion(*file);
        if (element->LoadFile(FromUtf8(*file).c_str()) == 0) {
            std::fprintf(stderr, "qorxml: %s: does not load\n", file->c_str());
            return EXIT_USAGE;
        }
    }
    return ea.object->IsEqual(eb.object) == 1 ? EXIT_OK : EXIT_FALSE;
}

int Crypt(bool encrypt, const std::vector<std::string>& args) {
    // The command name is already removed, so the four are the option, K, IN and OUT, and the
    // option must come first.
    if (args.size() != 4 || args[0] != "--key-file") {
        return Usage(encrypt ? "encrypt takes --key-file K IN OUT"
                             : "decrypt takes --key-file K IN OUT");
    }
    unsigned char key[16];
    if (!ReadKeyFile(args[1], key)) {
        return Usage("the key file must hold 32 hexadecimal digits or exactly 16 bytes");
    }
    const std::string& in = args[2];
    const std::string& out = args[3];
    // From here on the branches set result instead of returning, so that they all reach the wipe
    // at the end.
    int result = EXIT_OK;
    Element e;
    if (e.object == nullptr) {
        result = EXIT_USAGE;
    } else if (!IsReadable(in)) {
        result = EXIT_USAGE;
    } else {
        // qin and qout point into these two strings, which must outlive the load and save calls.
        WideString inPath = FromUtf8(in), outPath = FromUtf8(out);
        auto qin = inPath.c_str();
        auto qout = outPath.c_str();
        if (encrypt) WarnWithoutConversion(in);
        int loaded = encrypt ? e.object->LoadFile(qin) : e.object->LoadEncryptedFile(qin, key, 16);
        if (loaded == 0) {
            std::fprintf(stderr, "qorxml: %s: does not load%s\n", in.c_str(),
                         encrypt ? "" : " (wrong key or not an encrypted form)");
            // Saving is tried only after a successful load, so a wrong key leaves OUT untouched.
            result = EXIT_FALSE;
        } else if ((encrypt ? e.object->SaveEncryptedFile(qout, key, 16)
                            : e.object->SaveFile(qout)) == 0) {
            std::fprintf(stderr, "qorxml: %s: cannot be written\n", out.c_str());
            result = EXIT_USAGE;
        }
    }
    // The key lives no longer than the command.
    volatile unsigned char* wipe = key;
    // Writing through a volatile pointer keeps the compiler from dropping these stores, as nothing
    // reads key afterwards.
    for (int i = 0; i < 16; ++i) wipe[i] = 0;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("no command");
    // Copied, not referenced, because the erase below shifts the elements of args.
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        std::fputs(kHelp, stdout);
        return EXIT_OK;
    }
    if (command == "--version") {
        std::printf("qorxml %s\n", QORXML_VERSION);
        return EXIT_OK;
    }
    // The argument count is part of the match: check with two files falls through to the usage
    // error at the end.
    if (command == "check" && args.size() == 1) return Check(args[0]);
    if (command == "text" && args.size() == 1) return Text(args[0]);
    if (command == "format" && args.size() == 1) return Format(args[0]);
    if (command == "equal" && args.size() == 2) return Equal(args[0], args[1]);
    // No count is tested here because Crypt checks its own arguments and names the form it
    // expects.
    if (command == "encrypt") return Crypt(true, args);
    if (command == "decrypt") return Crypt(false, args);
    return Usage(("unknown command or wrong arguments: " + command).c_str());
}
