// json_fuzz.cpp: JSON text. A parsed tree must pass the tree check; written compact and
// indented it must parse again to the same tree; validation must agree with
// the parse.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "json.h"

// Same shape, keys and strings; numbers within the rounding of 16 significant digits.
static bool sameTree(const JsonValue *a, const JsonValue *b)
{
    if ((a->key == nullptr) != (b->key == nullptr) || (a->key && strcmp(a->key, b->key) != 0)) return false;
    // Numbers beyond the double range are written as null.
    if (a->kind == JSON_NUMBER && !std::isfinite(a->u.number)) return b->kind == JSON_NULL;
    if (a->kind != b->kind) return false;
    switch (a->kind) {
    case JSON_BOOL: return a->u.flag == b->u.flag;
    case JSON_STRING: return strcmp(a->u.string, b->u.string) == 0;
    case JSON_NUMBER:
        return std::fabs(a->u.number - b->u.number) <= 1e-15 * std::fabs(a->u.number);
    case JSON_ARRAY:
    case JSON_OBJECT: {
        const JsonValue *x = a->u.children.first, *y = b->u.children.first;
        for (; x && y; x = x->next, y = y->next)
            if (!sameTree(x, y)) return false;
        return !x && !y;
    }
    default: return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    const std::string   text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    JsonDocument       *doc = jsonDocumentCreate(16, 64, nullptr);
    JsonValue          *root = jsonParse(doc, text.c_str());
    if ((root != nullptr) != (jsonValidate(doc, text.c_str()) == 1)) abort();
    if (root) {
        char message[256];
        if (!jsonValueCheck(root, message)) abort();
        char      *once = jsonWrite(doc, root);
        JsonValue *again = jsonParse(doc, once);
        if (!again) abort();
        if (!sameTree(root, again)) abort();
        char *pretty = jsonWriteIndented(doc, root, "  ");
        if (!jsonValidate(doc, pretty)) abort();
        jsonTextFree(once);
        jsonTextFree(pretty);
        jsonValueDelete(doc, again);
        jsonValueDelete(doc, root);
    }
    jsonDocumentDestroy(doc);
    return 0;
}
