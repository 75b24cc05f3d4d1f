// SPDX-License-Identifier: MIT
// The document shapes of the benchmark corpus. Each shape has its own fixed
// seed, so a file's bytes depend only on its shape and its target size; a
// smaller target gives a prefix of the same records, which is what makes the
// scaling runs comparable.
#include "bench/corpus_shapes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

// Entries must stay lower-case ASCII letters: WriteParagraph capitalises by arithmetic on the
// first byte, and words go unescaped into attributes, comments and CDATA, where a markup character
// would break the XML.
const char* const WORDS[] = {
    "alpha",   "bridge",  "carbon",  "delta",   "engine",   "forest",  "garden",  "harbor",
    "island",  "jungle",  "kernel",  "ladder",  "marble",   "needle",  "orange",  "pepper",
    "quartz",  "river",   "silver",  "timber",  "umbrella", "valley",  "window",  "yellow",
    "zephyr",  "amber",   "basket",  "candle",  "dragon",   "ember",   "falcon",  "glacier",
    "hollow",  "iron",    "jasper",  "kettle",  "lantern",  "meadow",  "nickel",  "olive",
    "pebble",  "quill",   "raven",   "saddle",  "thunder",  "urban",   "velvet",  "walnut",
    "the",     "of",      "and",     "to",      "in",       "is",      "that",    "for",
    "it",      "with",    "as",      "was",     "on",       "be",      "at",      "by",
    "this",    "had",     "not",     "are",     "but",      "from",    "or",      "have",
    "an",      "they",    "which",   "one",     "you",      "were",    "her",     "all",
    "system",  "measure", "record",  "value",   "number",   "surface", "pattern", "signal",
};

// Values from this table and the next three are written between double quotes as they stand, so an
// entry may hold no quote, ampersand or less-than sign.
const char* const CITIES[] = {"Berlin", "Lisbon", "Oslo",   "Dublin", "Vienna", "Prague",
                              "Madrid", "Athens", "Warsaw", "Zurich", "Tallinn", "Porto"};
const char* const COUNTRIES[] = {"DE", "PT", "NO", "IE", "AT", "CZ", "ES", "GR", "PL", "CH"};
const char* const CURRENCIES[] = {"EUR", "USD", "GBP", "JPY", "CHF", "SEK", "NOK"};
const char* const STATES[] = {"active", "closed", "pending", "archived", "draft", "held"};

// WriteFile converts this text to CP932 for one of the corpus files, so each word here and in the
// Japanese table needs characters that encoding has; otherwise Convert fails and the corpus run
// stops.
const char* const CYRILLIC_WORDS[] = {
    "Москва",   "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань",   "улица",
    "дом",      "квартира",        "компания",    "заказ",        "товар",    "цена",
    "клиент",   "доставка",        "склад",       "отдел",        "продажи",  "бухгалтерия",
    "Иван",     "Пётр",            "Ольга",       "Наталья",      "Сергей",   "Алексей",
    "Мария",    "Петров",          "Иванова",     "Смирнов",      "Кузнецов", "Попов",
    "Соколов",  "Лебедев",         "Новиков",     "Морозов",      "красный",  "зелёный",
    "быстрый",  "новый",           "старый",      "проспект",     "область",  "район",
};

const char* const JAPANESE_WORDS[] = {
    "東京",   "大阪",     "京都",   "北海道", "名古屋",   "横浜",     "札幌",   "神戸",
    "福岡",   "仙台",     "株式会社", "情報",   "技術",     "開発",     "部品",   "製品",
    "注文",   "顧客",     "住所",   "電話",   "さくら",   "ひらがな", "カタカナ", "データ",
    "テスト", "システム", "日本",   "中国",   "経済",     "学校",     "大学",   "研究所",
    "新聞",   "天気",     "山田",   "田中",   "鈴木",     "佐藤",     "高橋",   "伊藤",
    "渡辺",   "中村",     "小林",   "加藤",   "営業部",   "東口",     "三丁目", "番地",
};

// Each name needs a branch in ExportValue, or its value comes out empty. Names must differ from
// each other and from "id" and "no", which WriteExportRecord writes itself, because XML forbids
// the same attribute twice on an element.
const char* const EXPORT_ATTRIBUTES[] = {
    "code",   "name",  "category", "price", "quantity", "currency", "created",
    "status", "owner", "region",   "weight", "rating",  "city",     "country",
};

// Appends a few words; now and then one of the references a real export
// carries (escaped ampersands, quotes, numeric references).
void AppendPhrase(std::string& to, CRandom& random, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) {
        if (i > 0) to += ' ';
        // A reference takes the place of a word, so the phrase keeps its count of space-separated
        // items. It is stored already escaped because the sink takes markup and values through the
        // same operator and cannot tell them apart.
        if (random.OneIn(60)) {
            static const char* const REFERENCES[] = {"&amp;", "&quot;", "&lt;", "&#233;",
                                                     "&#x4E2D;", "&gt;", "&apos;"};
            to += random.Pick(REFERENCES);
            continue;
        }
        to += random.Pick(WORDS);
    }
}

// Builds the number digit by digit so that leading zeros survive: a count of 5 can give "00417",
// which a formatted integer would shorten to "417".
std::string Digits(CRandom& random, uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) text += static_cast<char>('0' + random.Between(0, 9));
    return text;
}

// Chooses the kind of value by attribute name and returns text ready to stand between double
// quotes. Only the branch built on AppendPhrase can yield references. A name that matches no
// branch gives an empty string.
std::string ExportValue(const char* name, CRandom& random) {
    std::string value;
    std::string key = name;
    if (key == "code") {
        value = "AB-" + Digits(random, 5);
    } else if (key == "name" || key == "owner" || key == "category") {
        AppendPhrase(value, random, random.Between(1, 4));
    } else if (key == "price" || key == "weight") {
        // The fraction comes from Digits to keep its zeros: 417 and "05" make "417.05".
        value = std::to_string(random.Between(0, 99999)) + "." + Digits(random, 2);
    } else if (key == "quantity") {
        value = std::to_string(random.Between(0, 5000));
    } else if (key == "rating") {
        value = std::to_string(random.Between(0, 4)) + "." + Digits(random, 1);
    } else if (key == "currency") {
        value = random.Pick(CURRENCIES);
    } else if (key == "created") {
        // The formatted time takes 20 characters and a terminator, as in "2017-03-09T04:05:06Z",
        // so 32 bytes are enough. Days stop at 28 so that the date exists in each month, February
        // included.
        char text[32];
        std::snprintf(text, sizeof text, "20%02u-%02u-%02uT%02u:%02u:%02uZ", random.Between(10, 24),
                      random.Between(1, 12), random.Between(1, 28), random.Between(0, 23),
                      random.Between(0, 59), random.Between(0, 59));
        value = text;
    } else if (key == "status") {
        value = random.Pick(STATES);
    } else if (key == "city") {
        value = random.Pick(CITIES);
    } else if (key == "country" || key == "region") {
        value = random.Pick(COUNTRIES);
    }
    return value;
}

// k distinct attribute names in a random order: a loader cannot count on
// them arriving sorted.
std::vector<const char*> PickAttributes(CRandom& random, uint32_t count) {
    std::vector<const char*> names(std::begin(EXPORT_ATTRIBUTES), std::end(EXPORT_ATTRIBUTES));
    // Fisher-Yates shuffle from the back: position i swaps with a random position from 0 to i.
    // Stopping at 1 keeps the unsigned index from wrapping below zero.
    for (size_t i = names.size() - 1; i > 0; --i) std::swap(names[i], names[random.Next() % (i + 1)]);
    // The count must not exceed the table's 14 names: a larger one would pad the list with null
    // pointers, which ExportValue would then turn into strings. Callers ask for 7 at most.
    names.resize(count);
    return names;
}

// Writes one record with its id and 2 to 7 picked attributes, so 3 to 8 in all. The names are
// picked once, before the first value is drawn.
void WriteExportRecord(CTextSink& out, CRandom& random, uint64_t id) {
    out << "  <record id=\"" << id << "\"";
    for (const char* name : PickAttributes(random, random.Between(2, 7))) {
        out << ' ' << name << "=\"" << ExportValue(name, random) << "\"";
    }
    // About three records in four are empty elements; the rest carry 1 to 4 line children.
    if (!random.OneIn(4)) {
        out << "/>\n";
        return;
    }
    out << ">\n";
    uint32_t lines = random.Between(1, 4);
    for (uint32_t line = 0; line < lines; ++line) {
        out << "    <line no=\"" << uint64_t{line + 1} << "\"";
        for (const char* name : PickAttributes(random, random.Between(2, 4))) {
            out << ' ' << name << "=\"" << ExportValue(name, random) << "\"";
        }
        out << "/>\n";
    }
    out << "  </record>\n";
}

std::string CyrillicPhrase(CRandom& random, uint32_t words) {
    std::string text;
    for (uint32_t i = 0; i < words; ++i) {
        if (i > 0) text += ' ';
        text += random.Pick(CYRILLIC_WORDS);
    }
    return text;
}

// Words are joined without spaces, as Japanese is written: two picks can give "東京大阪".
std::string JapanesePhrase(CRandom& random, uint32_t words) {
    std::string text;
    for (uint32_t i = 0; i < words; ++i) text += random.Pick(JAPANESE_WORDS);
    return text;
}

// Collects the whole paragraph in a string first, because wrapping needs the length of the current
// line. Only the opening tag is indented.
void WriteParagraph(CTextSink& out, CRandom& random, size_t indent) {
    out.Indent(indent);
    out << "<para>";
    uint32_t words = random.Between(60, 400);
    std::string text;
    size_t lineStart = 0;
    bool sentenceStart = true;
    for (uint32_t i = 0; i < words; ++i) {
        if (i > 0) text += ' ';
        // The length is tested before the next item is added, so a line can run past 96 bytes by
        // the item that crossed the limit, and an inline element is never split. The newline
        // follows the space already added.
        if (text.size() - lineStart > 96) {
            text += '\n';
            lineStart = text.size();
        }
        if (random.OneIn(25)) {
            static const char* const TAGS[] = {"em", "b", "code", "link"};
            const char* tag = random.Pick(TAGS);
            text += std::string("<") + tag + ">" + random.Pick(WORDS) + "</" + tag + ">";
            // Skipping the rest leaves sentenceStart as it was, so after a full stop the capital
            // waits for the next plain word: "iron. <em>river</em> Garden".
            continue;
        }
        if (random.OneIn(150)) {
            static const char* const REFERENCES[] = {"&amp;", "&lt;", "&gt;", "&#8212;", "&quot;"};
            text += random.Pick(REFERENCES);
            continue;
        }
        std::string word = random.Pick(WORDS);
        if (sentenceStart) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        text += word;
        // One draw settles both the full stop after this word and the capital of the next plain
        // one.
        sentenceStart = random.OneIn(12);
        if (sentenceStart) text += '.';
    }
    out << text << ".</para>\n";
}

// Inside CDATA the less-than signs, ampersands and quotes stand unescaped, giving a loader raw
// markup characters that it must keep as text. The words hold only letters, so no line can form
// the closing "]]>".
void WriteCodeSample(CTextSink& out, CRandom& random, size_t indent) {
    out.Indent(indent);
    out << "<code lang=\"c\"><![CDATA[\n";
    uint32_t lines = random.Between(3, 15);
    for (uint32_t i = 0; i < lines; ++i) {
        out << "  if (" << random.Pick(WORDS) << " < " << uint64_t{random.Between(0, 999)}
            << " && " << random.Pick(WORDS) << " > 0) { emit(\"<" << random.Pick(WORDS)
            << ">\"); }\n";
    }
    out << "]]></code>\n";
}

}  // namespace

// The target only decides when to stop; no draw depends on it. Size is tested between records, so
// the last record is finished and the open batch and root are still closed, which takes the file a
// little over the target.
void WriteExportShape(CTextSink& out, size_t target) {
    CRandom random(0x45585054);
    out << "<export source=\"warehouse\" format=\"records\" version=\"3\">\n";
    // Ids run on across batches instead of restarting: with 500 records a batch, the second batch
    // starts at 501.
    uint64_t id = 1;
    for (uint64_t batch = 1; out.Size() < target; ++batch) {
        out << " <batch no=\"" << batch << "\" created=\"" << ExportValue("created", random)
            << "\" owner=\"" << ExportValue("owner", random) << "\">\n";
        for (int i = 0; i < 500 && out.Size() < target; ++i) WriteExportRecord(out, random, id++);
        out << " </batch>\n";
    }
    out << "</export>\n";
}

void WriteDeepWideShape(CTextSink& out, size_t target) {
    CRandom random(0x44454550);
    // Counts the level elements only. With the root above, and leaf and sub below, elements nest
    // up to 33 deep. The root's depth attribute spells the number out and has to change with it.
    const uint32_t DEPTH = 30;
    out << "<tree kind=\"deep-wide\" depth=\"30\">\n";
    // One column goes down 30 levels, with a run of siblings at about a
    // third of them and always at the bottom, then closes every level;
    // columns repeat until the target is reached (at least one always).
    uint64_t id = 0;
    do {
        for (uint32_t depth = 1; depth <= DEPTH; ++depth) {
            out.Indent(depth);
            out << "<level d=\"" << uint64_t{depth} << "\" id=\"" << ++id << "\">\n";
            // At the bottom level the first test is false, so the run is written without a draw.
            // Elsewhere about two levels in three go straight on to the next.
            if (depth != DEPTH && !random.OneIn(3)) continue;
            uint32_t run = random.Between(1000, 5000);
            // Reaching the target ends the run of leaves but not the descent, so even a small file
            // gets all 30 levels.
            for (uint32_t i = 0; i < run && out.Size() < target; ++i) {
                out.Indent(depth + 1);
                out << "<leaf i=\"" << uint64_t{i} << "\" v=\"" << random.Pick(WORDS) << "\"";
                if (random.OneIn(50)) {
                    out << "><sub x=\"" << uint64_t{random.Between(0, 1u << 20)} << "\"/></leaf>\n";
                } else {
                    out << "/>\n";
                }
            }
        }
        // Closes what the loop above left open, deepest first, so that the indentation matches the
        // opening tags.
        for (uint32_t depth = DEPTH; depth >= 1; --depth) {
            out.Indent(depth);
            out << "</level>\n";
        }
    } while (out.Size() < target);
    out << "</tree>\n";
}

void WriteTextShape(CTextSink& out, size_t target) {
    CRandom random(0x54455854);
    out << "<library>\n";
    out << "<!-- Generated reading matter: paragraphs of character data. -->\n";
    for (uint64_t book = 1; out.Size() < target; ++book) {
        std::string title;
        AppendPhrase(title, random, random.Between(2, 5));
        out << " <book id=\"" << book << "\" title=\"" << title << "\">\n";
        uint32_t chapters = random.Between(5, 20);
        // Size is tested between chapters, not paragraphs, so the overshoot can be as much as one
        // chapter.
        for (uint32_t chapter = 1; chapter <= chapters && out.Size() < target; ++chapter) {
            out << "  <chapter n=\"" << uint64_t{chapter} << "\">\n";
            out << "   <title>" << random.Pick(WORDS) << ' ' << random.Pick(WORDS) << "</title>\n";
            uint32_t paragraphs = random.Between(3, 12);
            for (uint32_t p = 0; p < paragraphs; ++p) {
                // The comment and the code sample are drawn independently and come in addition to
                // the paragraph, so a chapter keeps its 3 to 12 paragraphs whatever else it gets.
                if (random.OneIn(8)) {
                    out << "   <!-- note: " << random.Pick(WORDS) << ' ' << random.Pick(WORDS)
                        << " -->\n";
                }
                if (random.OneIn(12)) WriteCodeSample(out, random, 3);
                WriteParagraph(out, random, 3);
            }
            out << "  </chapter>\n";
        }
        out << " </book>\n";
    }
    out << "</library>\n";
}

// The target counts UTF-8 bytes here, since WriteFile converts the finished text. The converted
// files therefore differ in size: "東京" is 6 bytes in UTF-8 but 4 in CP932 or UTF-16.
void WriteInternationalShape(CTextSink& out, size_t target) {
    CRandom random(0x494E544C);
    out << "<catalog lang=\"ru ja\">\n";
    for (uint64_t id = 1; out.Size() < target; ++id) {
        out << " <entry id=\"" << id << "\" city=\"" << JapanesePhrase(random, 1) << "\" name=\""
            << CyrillicPhrase(random, random.Between(1, 3)) << "\"";
        uint32_t extra = random.Between(1, 5);
        for (uint32_t i = 0; i < extra; ++i) {
            // The switch follows the loop index, not a draw, so the extras come as a fixed
            // sequence cut short: 3 gives title, street and code. More than 5 would reach the
            // default case twice and repeat owner on one element.
            switch (i) {
                case 0: out << " title=\"" << JapanesePhrase(random, random.Between(2, 5)) << "\""; break;
                case 1: out << " street=\"" << CyrillicPhrase(random, random.Between(2, 4)) << "\""; break;
                case 2: out << " code=\"RU-" << uint64_t{random.Between(100, 999)} << "\""; break;
                case 3: out << " note=\"" << random.Pick(WORDS) << ' ' << JapanesePhrase(random, 2) << "\""; break;
                default: out << " owner=\"" << CyrillicPhrase(random, 2) << "\""; break;
            }
        }
        // About one entry in three gets children, one alias in each language; the others are empty
        // elements.
        if (!random.OneIn(3)) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        out << "  <alias lang=\"ru\" text=\"" << CyrillicPhrase(random, random.Between(1, 4)) << "\"/>\n";
        out << "  <alias lang=\"ja\" text=\"" << JapanesePhrase(random, random.Between(1, 4)) << "\"/>\n";
        out << " </entry>\n";
    }
    out << "</catalog>\n";
}

}  // namespace bench
