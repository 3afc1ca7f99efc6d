// JSON documents: the reader against an independent library, the writers, the tree check,
// builders and getters, and the limits that keep hostile input from exhausting the stack.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "json.h"
#include "shellrun.h"
#include "tempdir.h"

namespace {

// Owns one document for the length of a test: it creates it with the given perBlock and chunk
// values (0 by default), destroys it when it leaves scope, and converts to JsonDocument * so it
// can be passed straight to the json functions.
struct Doc {
    JsonDocument *d;
    explicit Doc(int32_t perBlock = 0, int32_t chunk = 0) : d(jsonDocumentCreate(perBlock, chunk, nullptr)) {}
    ~Doc() { jsonDocumentDestroy(d); }
    operator JsonDocument *() const { return d; }
};

// Copies a text returned by a writer into a std::string and only then releases it with
// jsonTextFree, so the caller never touches the freed buffer.
std::string take(char *text)
{
    std::string s = text;
    jsonTextFree(text);
    return s;
}

// The compact form of v, with no indentation, as an owned string; most expected values below are
// written in this form.
std::string compact(JsonDocument *doc, const JsonValue *v) { return take(jsonWrite(doc, v)); }

// An exponent of three digits or more: a number that may leave the double range.
bool hasLongExponent(const std::string &text)
{
    // Finds each 'e' or 'E', skips one optional sign and counts the digits after it: "1e400" gives
    // three digits and matches, "1e40" gives two and does not; the e of "true" is followed by no
    // digit and never matches.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != 'e' && text[i] != 'E') continue;
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) j++;
        size_t digits = 0;
        while (j + digits < text.size() && isdigit(uint8_t(text[j + digits]))) digits++;
        if (digits >= 3) return true;
    }
    return false;
}

// The reference's strict reading of the same bytes.
bool referenceAccepts(const std::string &text) { return nlohmann::json::accept(text); }

TEST(Json, ParsesTheMixedArray)
{
    Doc         doc;
    JsonValue *root = jsonParse(doc, "  [ 1 , 2.5e3, \"a\\u00e9b\" , true , null ]  ");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(jsonChildCount(root), 5);
    EXPECT_EQ(jsonElementAt(root, 0)->u.number, 1.0);
    EXPECT_EQ(jsonElementAt(root, 1)->u.number, 2500.0);
    EXPECT_STREQ(jsonElementAt(root, 2)->u.string, "a\xC3\xA9" "b");
    EXPECT_EQ(jsonElementAt(root, 3)->kind, JSON_BOOL);
    EXPECT_TRUE(jsonElementAt(root, 3)->u.flag);
    EXPECT_EQ(jsonElementAt(root, 4)->kind, JSON_NULL);
    EXPECT_EQ(jsonElementAt(root, 5), nullptr);
    char message[256];
    // A tree that jsonParse built must pass the structural check; on failure the message explains
    // why.
    EXPECT_EQ(jsonValueCheck(root, message), 1) << message;
}

// Accepted and refused texts, each compared with the reference library. The rows marked
// `differs` are the documented differences: the escape of code point 0 is refused here, and a
// number beyond the double range reads as infinity where the reference refuses it.
TEST(Json, AcceptsWhatTheReferenceAccepts)
{
    // accept is the verdict expected from both jsonParse and jsonValidate; differs marks a row
    // whose verdict the reference library does not share, so only the comparison with the
    // reference is skipped.
    struct Case {
        const char *text;
        bool        accept;
        bool        differs;
    };
    const Case cases[] = {
        {"0", true, false}, {"-0", true, false}, {"-0.0e+0", true, false}, {"1E5", true, false},
        {"01", false, false}, {"1.", false, false}, {".5", false, false}, {"+1", false, false},
        {"1e", false, false}, {"1e+", false, false}, {"-", false, false}, {"0x10", false, false},
        {"[1,]", false, false}, {"[,1]", false, false}, {"[1 2]", false, false}, {"{\"a\" 1}", false, false},
        {"{\"a\":1,}", false, false}, {"{a:1}", false, false}, {"{\"a\":1}", true, false}, {"[]", true, false},
        {"{}", true, false}, {" [ ] ", true, false}, {"[[[]]]", true, false}, {"", false, false},
        {"   ", false, false}, {"nul", false, false}, {"nulll", false, false}, {"True", false, false},
        {"\"\\u0000\"", false, true}, {"\"\\uD800\"", false, false}, {"\"\\uDC00\\uD800\"", false, false},
        {"\"\\uD83D\\uDE00\"", true, false}, {"\"\\uD83Dx\"", false, false}, {"\"\\uD83D\\u0041\"", false, false},
        {"\"\\x\"", false, false}, {"\"\\u12\"", false, false}, {"\"\\u12G4\"", false, false},
        {"\"tab\there\"", false, false}, {"\"a\nb\"", false, false}, {"\"\xC3\xA9\"", true, false},
        {"\"\xC0\xAF\"", false, false}, {"\"\xED\xA0\x80\"", false, false}, {"\"\xF4\x90\x80\x80\"", false, false},
        {"\"\xF0\x9F\x98\x80\"", true, false}, {"\"\xE2\x82\"", false, false}, {"\"\\/\"", true, false},
        {"\"unterminated", false, false}, {"[1] [2]", false, false}, {"{\"a\":{\"b\":[true,false,null]}}", true, false},
        {"\"\x7F\"", true, false}, {"1.5e-400", true, false}, {"1e400", true, true},
    };
    // Each text gets a fresh document, so a refused parse cannot leave anything behind for the
    // next row.
    for (const Case &c : cases) {
        Doc doc;
        const bool built = jsonParse(doc, c.text) != nullptr;
        EXPECT_EQ(built, c.accept) << c.text;
        EXPECT_EQ(jsonValidate(doc, c.text) == 1, c.accept) << c.text;
        if (!c.differs) {
            EXPECT_EQ(referenceAccepts(c.text), c.accept) << c.text;
        }
    }
}

// Random byte edits of valid documents: the verdict always equals the reference's.
TEST(Json, MutationsAgreeWithTheReference)
{
    const char *seeds[] = {
        "{\"name\":\"x\\u00e9\",\"list\":[1,-2.5,3e10,true,false,null],\"o\":{\"k\":[[]]}}",
        "[0,{\"a\":\"b\\n\\\"\"},[1,2,[3,[4]]],-0.125e-3]",
        "\"\\uD83D\\uDE00 \xE2\x82\xAC\"",
    };
    // Structural characters, number characters, the letters of the literals and escapes, and lead
    // bytes of multi-byte UTF-8 sequences, so edits often produce broken escapes and broken UTF-8;
    // sizeof alphabet - 1 leaves out the terminating NUL, which would cut the text short at
    // c_str().
    const char alphabet[] = "{}[]:,\"\\-+.eE0123456789 tnfrulasu\xC3\xA9\xED\xF0";
    // A fixed seed makes every run produce the same 6000 mutated texts, so a failure can be
    // reproduced.
    std::mt19937 rng(12345);
    int32_t      checked = 0;
    for (int32_t round = 0; round < 6000; round++) {
        std::string text = seeds[round % 3];
        const int32_t edits = 1 + int32_t(rng() % 3);
        for (int32_t e = 0; e < edits; e++) {
            // at may equal the size so that an insert can land at the end; the erase and replace
            // cases check the bound themselves.
            const size_t at = rng() % (text.size() + 1);
            const char   c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
            case 0: text.insert(text.begin() + at, c); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            default: if (at < text.size()) text[at] = c; break;
            }
        }
        // The documented differences: the escape of code point 0, numbers beyond the double range.
        if (text.find("\\u0000") != std::string::npos || hasLongExponent(text)) continue;
        Doc doc;
        const bool mine = jsonParse(doc, text.c_str()) != nullptr;
        // ASSERT stops at the first disagreement and prints the mutated text that caused it.
        ASSERT_EQ(mine, referenceAccepts(text)) << text;
        ASSERT_EQ(jsonValidate(doc, text.c_str()) == 1, mine) << text;
        checked++;
    }
    // Guards against the skip filter or the edits discarding so many texts that the comparison
    // would mean little.
    EXPECT_GT(checked, 5000);
}

// Parse, write and parse again: the same tree, and the reference reads the same values.
TEST(Json, WriteThenParseGivesTheSameTree)
{
    const char *texts[] = {
        "{\"a\":[1,2.5,-3e-7,1e300],\"b\":{\"c\":\"\\u00e9\\t\\\"q\\\"\",\"d\":[]},\"e\":{},\"f\":null}",
        "[true,false,[[[\"deep\"]]],0.1,123456789012345]",
        "\"\\uD83D\\uDE00\"",
    };
    for (const char *text : texts) {
        Doc        doc;
        // The compact form of the second parse must equal the first one exactly: writing has to
        // reach a fixed point after one round.
        JsonValue *first = jsonParse(doc, text);
        ASSERT_NE(first, nullptr) << text;
        const std::string once = compact(doc, first);
        JsonValue        *second = jsonParse(doc, once.c_str());
        ASSERT_NE(second, nullptr) << once;
        EXPECT_EQ(compact(doc, second), once);
        EXPECT_EQ(nlohmann::json::parse(once), nlohmann::json::parse(text)) << once;
        // The indented form, with tab indentation, must carry the same values as the original
        // text.
        const std::string pretty = take(jsonWriteIndented(doc, first, "\t"));
        EXPECT_EQ(nlohmann::json::parse(pretty), nlohmann::json::parse(text)) << pretty;
    }
}

// Writes control characters, a quote, a backslash, a slash, é and a lone 0xFF byte, the int32
// extremes, infinity and 0.1; the script expects 0xFF to arrive as U+FFFD, infinity as null and
// 0.1 to round-trip exactly.
TEST(Json, PythonReadsTheWritersOutput)
{
    Doc        doc;
    JsonValue *root = jsonNewObject(doc);
    jsonAddString(doc, root, "text", "a\x01\x1F\"\\/\xC3\xA9\xFF");
    const int32_t ints[] = {-2147483647 - 1, 0, 2147483647};
    jsonAddNumberArray(doc, root, "ints", ints, 3);
    jsonAddNumber(doc, root, "inf", std::numeric_limits<double>::infinity());
    jsonAddNumber(doc, root, "tenth", 0.1);
    TempDir           dir;
    const std::string path = dir.write("out.json", take(jsonWriteIndented(doc, root, "  ")));
    const std::string script = dir.write("read.py", R"(import json, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
assert d['text'] == 'a\x01\x1f"\\/\u00e9\ufffd', repr(d['text'])
assert d['ints'] == [-2147483648, 0, 2147483647], d['ints']
assert d['inf'] is None
assert d['tenth'] == 0.1
)");
    const std::string cmd = "python3 " + script + " " + path;
    // system returns 0 only when python3 runs and the script exits without a failed assert.
    EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(Json, WriterEdgeCases)
{
    Doc doc;
    EXPECT_EQ(compact(doc, jsonNewNumber(doc, 0.1)), "0.1");
    // Infinity and NaN have no JSON form and are written as null; negative zero keeps its sign,
    // and 1e21 is written with an exponent.
    EXPECT_EQ(compact(doc, jsonNewNumber(doc, std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(compact(doc, jsonNewNumber(doc, std::nan(""))), "null");
    EXPECT_EQ(compact(doc, jsonNewNumber(doc, -0.0)), "-0");
    EXPECT_EQ(compact(doc, jsonNewNumber(doc, 1e21)), "1e+21");
    EXPECT_EQ(compact(doc, jsonNewString(doc, "\x01\x1F\xFF")), "\"\\u0001\\u001F\xEF\xBF\xBD\"");
    EXPECT_EQ(compact(doc, jsonNewString(doc, "\b\f\n\r\t/")), "\"\\b\\f\\n\\r\\t/\"");
    EXPECT_EQ(take(jsonQuoteString(doc, "say \"hi\"")), "\"say \\\"hi\\\"\"");

    JsonValue    *object = jsonNewObject(doc);
    const int32_t one_two[] = {1, 2};
    jsonAddNumberArray(doc, object, "a", one_two, 2);
    EXPECT_EQ(take(jsonWriteIndented(doc, object, "  ")), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
    // A null indent gives the same output as the compact writer.
    EXPECT_EQ(take(jsonWriteIndented(doc, object, nullptr)), "{\"a\":[1,2]}");
    jsonAddObject(doc, object, "e");
    jsonAddArray(doc, object, "f");
    // Empty containers stay on one line, as {} and [], even in indented output.
    EXPECT_EQ(take(jsonWriteIndented(doc, object, " ")), "{\n \"a\": [\n  1,\n  2\n ],\n \"e\": {},\n \"f\": []\n}");
}

// Numbers are read and written the same way whatever the program's locale is.
TEST(Json, NumbersIgnoreTheLocale)
{
    // A minimal locale with a decimal comma, compiled by the system's locale compiler.
    TempDir           dir;
    // A locale whose LC_NUMERIC decimal point is U+002C, the comma; LC_CTYPE is copied from POSIX.
    const std::string source = dir.write("comma", std::string("LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                                              "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                                                              "grouping -1\nEND LC_NUMERIC\n"));
    const std::string cmd = "localedef -c -f ANSI_X3.4-1968 -i " + source + " " + dir.file("xx_XX") + " >/dev/null 2>&1";
    system(cmd.c_str());   // warns (and so exits non-zero) about the categories it does not define
    SKIP_WITHOUT(fileExists(dir.file("xx_XX") + "/LC_NUMERIC"), "no locale compiler or character maps");
    // setlocale searches LOCPATH, so the compiled locale can be found in the temporary folder.
    setenv("LOCPATH", dir.path().c_str(), 1);
    ASSERT_NE(setlocale(LC_NUMERIC, "xx_XX"), nullptr);
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");   // the locale really is in force
    Doc        doc;
    JsonValue *v = jsonParse(doc, "[2.5]");
    // Parsing and writing both happen while the comma locale is in force; the locale and LOCPATH
    // are restored before any ASSERT can return early and leave them set for later tests.
    std::string out = v ? compact(doc, v) : "";
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(jsonFirstChild(v)->u.number, 2.5);
    EXPECT_EQ(out, "[2.5]");
}

TEST(Json, DeepNestingFailsInsteadOfOverflowingTheStack)
{
    Doc               doc;
    // 100000 levels must be refused by both parse and validate, which return nullptr and 0 instead
    // of recursing.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(jsonParse(doc, deep.c_str()), nullptr);
    EXPECT_EQ(jsonValidate(doc, deep.c_str()), 0);
    // Exactly JSON_MAXDEPTH levels parse and one more level does not, which pins the limit.
    const std::string ok = std::string(JSON_MAXDEPTH, '[') + std::string(JSON_MAXDEPTH, ']');
    EXPECT_NE(jsonParse(doc, ok.c_str()), nullptr);
    const std::string over = "[" + ok + "]";
    EXPECT_EQ(jsonParse(doc, over.c_str()), nullptr);

    // A tree built by hand deeper than any parse is written and deleted without recursion.
    JsonValue *root = jsonNewArray(doc), *at = root;
    // Builds 200000 nested arrays directly, past the depth any parse accepts, to exercise the
    // writer, the check and delete.
    for (int32_t i = 0; i < 200000; i++) {
        JsonValue *inner = jsonNewArray(doc);
        jsonArrayAppend(at, inner);
        at = inner;
    }
    jsonArrayAppend(at, jsonNewNumber(doc, 7));
    const std::string text = compact(doc, root);
    // 200001 arrays give two brackets each, plus the digit: 2 * 200001 + 1 = 400003 characters.
    EXPECT_EQ(text.size(), 2u * 200001 + 1);
    // The opening brackets fill indices 0 to 200000, so index 199999 starts "[[", then 7 at
    // 200001, then the first three closing brackets.
    EXPECT_EQ(text.substr(199999, 6), "[[7]]]");
    char message[256];
    // The check refuses a tree this deep and names nesting in its message.
    EXPECT_EQ(jsonValueCheck(root, message), 0);
    EXPECT_NE(std::string(message).find("nesting"), std::string::npos) << message;
    jsonValueDelete(doc, root);
    // Every record went back: a new value reuses the first record of the oldest block's range.
    EXPECT_EQ(jsonParse(doc, "[1]") != nullptr, true);
}

// Strings decoded across small chunks: a chunk that held only the partial string is freed and
// taken out of the list before anything walks it again (the sanitizer sees any stale link).
TEST(Json, LongStringsMoveAcrossChunks)
{
    // Small perBlock and chunk values force the long strings below to span several chunks.
    Doc         doc(16, 16);
    std::string longText(300, 'x');
    for (size_t i = 0; i < longText.size(); i += 7) longText[i] = 'a' + char(i % 26);
    // The long text appears three times: as an array element, an object key and that key's value.
    const std::string text = "[\"" + longText + "\",\"short\",{\"" + longText + "\":\"" + longText + "\"}]";
    JsonValue        *root = jsonParse(doc, text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(jsonElementAt(root, 0)->u.string), longText);
    EXPECT_STREQ(jsonElementAt(root, 1)->u.string, "short");
    EXPECT_EQ(std::string(jsonGetString(jsonElementAt(root, 2), longText.c_str(), "")), longText);
    // 50 strings of lengths 0 to 49 allocate more in the same document before the tree is written
    // again; the output must be unchanged.
    for (int32_t i = 0; i < 50; i++) jsonNewString(doc, std::string(size_t(i), 'q').c_str());
    EXPECT_EQ(compact(doc, root), text);
    // After a reset, the same document must parse and write the text again identically.
    jsonDocumentReset(doc);
    JsonValue *again = jsonParse(doc, text.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(compact(doc, again), text);
}

TEST(Json, CheckFindsEachKindOfDamage)
{
    // message is the exact text jsonValueCheck must report; apply damages exactly one link or
    // field of the parsed tree.
    struct Damage {
        const char *message;
        void (*apply)(JsonDocument *, JsonValue *root, JsonValue *a, JsonValue *b, JsonValue *c);
    };
    const Damage damages[] = {
        {"tag is invalid (9)", [](JsonDocument *, JsonValue *, JsonValue *a, JsonValue *, JsonValue *) { a->kind = 9; }},
        {"string_ is NULL", [](JsonDocument *, JsonValue *, JsonValue *, JsonValue *, JsonValue *c) { c->u.string = nullptr; }},
        {"string_ contains invalid UTF-8",
         [](JsonDocument *d, JsonValue *, JsonValue *, JsonValue *, JsonValue *c) { c->u.string = jsonNewString(d, "\xFF")->u.string; }},
        {"key contains invalid UTF-8",
         [](JsonDocument *d, JsonValue *root, JsonValue *, JsonValue *, JsonValue *) {
             // An object whose key bytes are not valid UTF-8, appended as a fourth element of the
             // root array.
             JsonValue *o = jsonNewObject(d);
             jsonAddBool(d, o, "\xC0\x80", true);
             jsonArrayAppend(root, o);
         }},
        {"head is NULL, but tail is not", [](JsonDocument *, JsonValue *root, JsonValue *, JsonValue *, JsonValue *) { root->u.children.first = nullptr; }},
        {"tail is NULL, but head is not", [](JsonDocument *, JsonValue *root, JsonValue *, JsonValue *, JsonValue *) { root->u.children.last = nullptr; }},
        {"First child's prev pointer is not NULL", [](JsonDocument *, JsonValue *root, JsonValue *a, JsonValue *, JsonValue *c) { a->previous = c; (void)root; }},
        {"node is its own child", [](JsonDocument *, JsonValue *root, JsonValue *, JsonValue *b, JsonValue *) { b->next = root; root->previous = b; }},
        {"child->next == child (cycle)", [](JsonDocument *, JsonValue *, JsonValue *, JsonValue *b, JsonValue *) { b->next = b; }},
        {"child->next == head (cycle)", [](JsonDocument *, JsonValue *, JsonValue *a, JsonValue *, JsonValue *c) { c->next = a; }},
        {"child does not point back to parent", [](JsonDocument *, JsonValue *, JsonValue *, JsonValue *b, JsonValue *) { b->parent = nullptr; }},
        {"child->next does not point back to child", [](JsonDocument *, JsonValue *, JsonValue *, JsonValue *b, JsonValue *) { b->next->previous = nullptr; }},
        {"Array element's key is not NULL", [](JsonDocument *d, JsonValue *, JsonValue *a, JsonValue *, JsonValue *) { a->key = jsonNewString(d, "k")->u.string; }},
        {"tail does not match pointer found by starting at head and following next links",
         [](JsonDocument *, JsonValue *root, JsonValue *, JsonValue *b, JsonValue *) { root->u.children.last = b; }},
    };
    for (const Damage &damage : damages) {
        Doc        doc;
        // a is the number 1, b the nested array [2] and c the string "s", all children of root.
        JsonValue *root = jsonParse(doc, "[1,[2],\"s\"]");
        ASSERT_NE(root, nullptr);
        JsonValue *a = jsonElementAt(root, 0), *b = jsonElementAt(root, 1), *c = jsonElementAt(root, 2);
        char       message[256];
        // The tree is checked sound before the damage, so the reported fault can only come from
        // apply.
        ASSERT_EQ(jsonValueCheck(root, message), 1) << message;
        damage.apply(doc, root, a, b, c);
        EXPECT_EQ(jsonValueCheck(root, message), 0) << damage.message;
        EXPECT_STREQ(message, damage.message);
    }
    // Kept out of the table because it needs an object as the root rather than an array.
    Doc        doc;
    JsonValue *object = jsonParse(doc, "{\"k\":1}");
    jsonFirstChild(object)->key = nullptr;
    char message[256];
    EXPECT_EQ(jsonValueCheck(object, message), 0);
    EXPECT_STREQ(message, "Object member's key is NULL");
}

// A root that is its own grandchild: every local link looks right, and the walk still ends.
TEST(Json, CheckEndsOnCyclesThroughTheRoot)
{
    Doc        doc;
    JsonValue *root = jsonParse(doc, "[[1]]");
    ASSERT_NE(root, nullptr);
    JsonValue *inner = jsonFirstChild(root);
    // The inner array's only child becomes the root and the root's parent becomes the inner array:
    // each link agrees with its neighbour, but the tree loops back on itself.
    inner->u.children.first = inner->u.children.last = root;
    root->parent = inner;
    char message[256] = "";
    // The check must end and report a fault instead of walking the loop forever.
    EXPECT_EQ(jsonValueCheck(root, message), 0);
    EXPECT_STRNE(message, "");
}

TEST(Json, BuildersAndQueries)
{
    Doc        doc;
    JsonValue *object = jsonNewObject(doc);
    EXPECT_EQ(jsonChildCount(object), 0);
    jsonAddBool(doc, object, "On", true);
    // The float overload; 1.5 is exact in both float and double, so it prints as 1.5.
    jsonAddNumber(doc, object, "f", 1.5f);
    jsonAddNumber(doc, object, "i", int32_t(-7));
    jsonAddString(doc, object, "s", "text");
    const char *names[] = {"x", "y", "z"};
    jsonAddStringArray(doc, object, "names", names, 3);
    // Prepending places "first" ahead of the members added earlier, as the expected text shows.
    jsonObjectPrepend(doc, object, "first", jsonNewNull(doc));
    EXPECT_EQ(compact(doc, object),
              "{\"first\":null,\"On\":true,\"f\":1.5,\"i\":-7,\"s\":\"text\",\"names\":[\"x\",\"y\",\"z\"]}");
    // jsonMember matches the key case by case, so "on" misses "On" while jsonMemberNoCase finds
    // it.
    EXPECT_EQ(jsonMember(object, "on"), nullptr);
    EXPECT_NE(jsonMemberNoCase(object, "on"), nullptr);
    EXPECT_TRUE(jsonGetBool(object, "On", false));
    EXPECT_FALSE(jsonGetBool(object, "missing", false));
    EXPECT_FLOAT_EQ(jsonGetFloat(object, "f", 0), 1.5f);
    EXPECT_EQ(jsonGetInt(object, "i", 0), -7);
    EXPECT_STREQ(jsonGetString(object, "s", ""), "text");
    // A member of another kind yields the default rather than a converted value.
    EXPECT_STREQ(jsonGetString(object, "f", "def"), "def");   // another kind: the default
    EXPECT_EQ(jsonElementAt(jsonMember(object, "names"), 3), nullptr);

    JsonValue *array = jsonNewArray(doc);
    jsonArrayAppend(array, jsonNewNumber(doc, 2));
    jsonArrayPrepend(array, jsonNewNumber(doc, 1));
    EXPECT_EQ(compact(doc, array), "[1,2]");
    JsonValue *first = jsonFirstChild(array);
    // Detaching unlinks the element from its array and clears its parent pointer.
    jsonDetach(first);
    EXPECT_EQ(compact(doc, array), "[2]");
    EXPECT_EQ(first->parent, nullptr);

    // Deleting a value of another document leaves it alone.
    Doc        other;
    JsonValue *foreign = jsonParse(other, "[1,[2,3]]");
    // doc did not create foreign, so the delete must leave other's tree whole and still sound.
    jsonValueDelete(doc, foreign);
    EXPECT_EQ(compact(other, foreign), "[1,[2,3]]");
    char message[256];
    EXPECT_EQ(jsonValueCheck(foreign, message), 1) << message;
}

// Out-of-range numbers saturate instead of converting out of range; NaN reads as 0.
TEST(Json, IntegerReadsSaturate)
{
    Doc        doc;
    JsonValue *object = jsonNewObject(doc);
    const struct {
        double  value;
        int32_t want;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {1e300, 2147483647}, {-1e300, -2147483647 - 1}, {2147483648.0, 2147483647},
                 {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 2147483647}};
    for (const auto &c : cases) {
        jsonAddNumber(doc, object, "n", c.value);
        EXPECT_EQ(jsonGetInt(object, "n", 99), c.want) << c.value;
        // Removes "n" before the next row, so jsonMember never finds an earlier value of the same
        // name.
        jsonValueDelete(doc, jsonMember(object, "n"));
    }

    JsonValue *root = jsonParse(doc, "{\"v\":[-5,70000,1.9,-1e20]}");
    ASSERT_NE(root, nullptr);
    uint16_t u16[4];
    // Each element is clamped to the uint16 range: -5 gives 0, 70000 gives 65535 and 1.9 truncates
    // to 1; 1 means all four slots were filled.
    EXPECT_EQ(jsonReadNumberArray(u16, 4, root, "v"), 1);
    EXPECT_EQ(u16[0], 0);
    EXPECT_EQ(u16[1], 65535);
    EXPECT_EQ(u16[2], 1);
    int16_t i16[4];
    EXPECT_EQ(jsonReadNumberArray(i16, 4, root, "v"), 1);
    EXPECT_EQ(i16[1], 32767);
    EXPECT_EQ(i16[3], -32768);
    uint32_t u32[4];
    // With a null key the array itself is given instead of the object that holds it.
    EXPECT_EQ(jsonReadNumberArray(u32, 4, jsonMember(root, "v"), nullptr), 1);
    EXPECT_EQ(u32[1], 70000u);
    int32_t i32[5] = {0, 0, 0, 0, 42};
    // Asking for five from a four-element array returns 0, stores the four that exist and leaves
    // the fifth slot untouched at 42.
    EXPECT_EQ(jsonReadNumberArray(i32, 5, root, "v"), 0);   // four stored, then short
    EXPECT_EQ(i32[3], -2147483647 - 1);
    EXPECT_EQ(i32[4], 42);
    float f[2];
    // A missing member returns 0.
    EXPECT_EQ(jsonReadNumberArray(f, 2, root, "missing"), 0);
    EXPECT_EQ(jsonReadNumberArray(f, 2, root, "v"), 1);
    EXPECT_EQ(f[1], 70000.0f);
}

TEST(Json, NumberArraysOfEveryWidth)
{
    Doc           doc;
    JsonValue    *object = jsonNewObject(doc);
    const uint16_t a[] = {0, 65535};
    const int16_t  b[] = {-32768, 32767};
    const uint32_t c[] = {4294967295u};
    const float    d[] = {0.25f, -1.5f};
    jsonAddNumberArray(doc, object, "a", a, 2);
    jsonAddNumberArray(doc, object, "b", b, 2);
    jsonAddNumberArray(doc, object, "c", c, 1);
    jsonAddNumberArray(doc, object, "d", d, 2);
    // Every width writes its values exactly: 4294967295 stays an integer, and 0.25 and -1.5 print
    // without rounding.
    EXPECT_EQ(compact(doc, object), "{\"a\":[0,65535],\"b\":[-32768,32767],\"c\":[4294967295],\"d\":[0.25,-1.5]}");
}

}  // namespace
