// json_tree.cpp: building, editing and querying JSON trees.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <strings.h>

#include "json_local.h"

namespace {

// Accepts nullptr so that queries can pass the result of a failed lookup straight in and get false
// instead of dereferencing it.
bool isContainer(const JsonValue *v) { return v && (v->kind == JSON_ARRAY || v->kind == JSON_OBJECT); }

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
template <typename T>
T truncateTo(double d)
{
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    // The limits are compared as doubles after truncating. For uint16_t, 70000.7 truncates to
    // 70000, which is at least 65535, so it gives 65535, and -1.5 truncates to -1, which is at
    // most 0, so it gives 0. Inside the range, 3.9 gives 3 and -3.9 gives -3.
    if (t <= double(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    if (t >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(t);
}

// Returns the new value even when jsonObjectAppend declines to link it (a null or non-object
// target, or a null key); the caller then holds a record that belongs to no tree.
JsonValue *addMember(JsonDocument *doc, JsonValue *object, const char *key, JsonValue *value)
{
    jsonObjectAppend(doc, object, key, value);
    return value;
}

template <typename T>
JsonValue *addNumbers(JsonDocument *doc, JsonValue *object, const char *key, const T *values, int32_t count)
{
    // When object is not an object, the array is still made and filled, just left unlinked. A
    // count of zero or less gives an empty array and reads nothing from values.
    JsonValue *array = jsonAddArray(doc, object, key);
    for (int32_t i = 0; i < count; i++) jsonArrayAppend(array, jsonNewNumber(doc, double(values[i])));
    return array;
}

template <typename T>
int32_t readNumbers(T *out, int32_t count, const JsonValue *value, const char *key)
{
    // With key nullptr, value itself must be the array; otherwise the array is looked up as a
    // member of value.
    const JsonValue *array = key ? jsonMember(value, key) : value;
    if (!array || array->kind != JSON_ARRAY) return 0;
    int32_t stored = 0;
    for (const JsonValue *e = array->u.children.first; e && stored < count; e = e->next) {
        // Elements that are not numbers are stored as 0. For example, [1, "x", 2.7] read into
        // int32_t with count 3 stores 1, 0 and 2 and returns 1.
        const double d = e->kind == JSON_NUMBER ? e->u.number : 0.0;
        if constexpr (std::is_same_v<T, float>) out[stored++] = float(d);
        else out[stored++] = truncateTo<T>(d);
    }
    // Reading the same three-element array with count 4 stores three entries and returns 0, so out
    // is partly written even on failure.
    return stored == count ? 1 : 0;
}

// A member of the wrong kind is treated as absent, so each getter falls back to its default rather
// than reading the wrong union field.
const JsonValue *typedMember(const JsonValue *object, const char *key, uint32_t kind)
{
    const JsonValue *m = jsonMember(object, key);
    return m && m->kind == kind ? m : nullptr;
}

}  // namespace

// --- linking -----------------------------------------------------------------------------

void jsonLinkChild(JsonValue *parent, JsonValue *value, bool first)
{
    // Detaching first lets a value move from another parent, or within this one, without leaving
    // stale neighbour links. Detaching also clears the key, which is why the object callers set
    // the key only after this call.
    jsonDetach(value);
    value->parent = parent;
    auto &c = parent->u.children;
    // In an empty container the value becomes both the first and the last child, whatever first
    // says.
    if (!c.first) {
        c.first = c.last = value;
    } else if (first) {
        value->next = c.first;
        c.first->previous = value;
        c.first = value;
    } else {
        value->previous = c.last;
        c.last->next = value;
        c.last = value;
    }
}

void jsonArrayAppend(JsonValue *array, JsonValue *value)
{
    // The guard stops a value from being linked to itself, and it ignores targets that are not
    // arrays.
    if (array && value && array != value && array->kind == JSON_ARRAY) jsonLinkChild(array, value, false);
}

void jsonArrayPrepend(JsonValue *array, JsonValue *value)
{
    if (array && value && array != value && array->kind == JSON_ARRAY) jsonLinkChild(array, value, true);
}

void jsonObjectAppend(JsonDocument *doc, JsonValue *object, const char *key, JsonValue *value)
{
    if (!object || !value || !key || object == value || object->kind != JSON_OBJECT) return;
    jsonLinkChild(object, value, false);
    // The key is set after linking because jsonLinkChild's detach clears it; doing it the other
    // way round would lose the key. Copying it into the arena means the caller's key need not
    // outlive the call.
    value->key = jsonArenaCopy(doc, key);
}

void jsonObjectPrepend(JsonDocument *doc, JsonValue *object, const char *key, JsonValue *value)
{
    if (!object || !value || !key || object == value || object->kind != JSON_OBJECT) return;
    jsonLinkChild(object, value, true);
    value->key = jsonArenaCopy(doc, key);
}

void jsonDetach(JsonValue *value)
{
    if (!value) return;
    if (JsonValue *parent = value->parent) {
        auto &c = parent->u.children;
        // The parent's ends are moved before the neighbours are joined; for an only child both
        // first and last become nullptr.
        if (c.first == value) c.first = value->next;
        if (c.last == value) c.last = value->previous;
    }
    if (value->previous) value->previous->next = value->next;
    if (value->next) value->next->previous = value->previous;
    value->parent = value->previous = value->next = nullptr;
    // Dropping the key lets a member taken out of an object be appended to an array, where the
    // tree check requires elements to have no key.
    value->key = nullptr;
}

// Depth first without recursion, so a tree of any depth is deleted.
void jsonValueDelete(JsonDocument *doc, JsonValue *value)
{
    // A value that does not lie in one of doc's blocks is ignored entirely, not even detached.
    if (!doc || !value || !jsonBlockOf(doc, value)) return;
    jsonDetach(value);
    JsonValue *node = value;
    for (;;) {
        while (isContainer(node) && node->u.children.first) node = node->u.children.first;
        JsonValue *parent = node->parent, *next = node->next;
        const bool done = node == value;
        // Records from another document are not returned to any free stack, but they are still
        // unlinked as the walk passes them.
        if (JsonBlock *block = jsonBlockOf(doc, node)) {
            block->freeStack[block->freeCount++] = node;
            jsonLiveValuesReturned(1);
        }
        // The starting value was detached, so its parent is nullptr and must not be touched; the
        // walk ends here.
        if (done) return;
        parent->u.children.first = next;
        if (next) {
            next->previous = nullptr;
            node = next;
        } else {
            parent->u.children.last = nullptr;
            node = parent;
        }
    }
}

// --- new values --------------------------------------------------------------------------

JsonValue *jsonNewNull(JsonDocument *doc) { return jsonValueNew(doc, JSON_NULL); }

JsonValue *jsonNewBool(JsonDocument *doc, bool flag)
{
    JsonValue *v = jsonValueNew(doc, JSON_BOOL);
    v->u.flag = flag;
    return v;
}

JsonValue *jsonNewNumber(JsonDocument *doc, double number)
{
    JsonValue *v = jsonValueNew(doc, JSON_NUMBER);
    v->u.number = number;
    return v;
}

JsonValue *jsonNewString(JsonDocument *doc, const char *text)
{
    JsonValue *v = jsonValueNew(doc, JSON_STRING);
    // Null text gives an empty string rather than a null string pointer.
    v->u.string = jsonArenaCopy(doc, text ? text : "");
    return v;
}

JsonValue *jsonNewArray(JsonDocument *doc) { return jsonValueNew(doc, JSON_ARRAY); }
JsonValue *jsonNewObject(JsonDocument *doc) { return jsonValueNew(doc, JSON_OBJECT); }

JsonValue *jsonAddBool(JsonDocument *doc, JsonValue *object, const char *key, bool flag)
{
    return addMember(doc, object, key, jsonNewBool(doc, flag));
}

JsonValue *jsonAddNumber(JsonDocument *doc, JsonValue *object, const char *key, double number)
{
    return addMember(doc, object, key, jsonNewNumber(doc, number));
}

JsonValue *jsonAddNumber(JsonDocument *doc, JsonValue *object, const char *key, float number)
{
    // The float is widened to double exactly, so 0.1f is stored as about 0.10000000149, not as
    // 0.1.
    return addMember(doc, object, key, jsonNewNumber(doc, double(number)));
}

JsonValue *jsonAddNumber(JsonDocument *doc, JsonValue *object, const char *key, int32_t number)
{
    return addMember(doc, object, key, jsonNewNumber(doc, double(number)));
}

JsonValue *jsonAddString(JsonDocument *doc, JsonValue *object, const char *key, const char *text)
{
    return addMember(doc, object, key, jsonNewString(doc, text));
}

JsonValue *jsonAddArray(JsonDocument *doc, JsonValue *object, const char *key)
{
    return addMember(doc, object, key, jsonNewArray(doc));
}

JsonValue *jsonAddObject(JsonDocument *doc, JsonValue *object, const char *key)
{
    return addMember(doc, object, key, jsonNewObject(doc));
}

JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const uint16_t *values, int32_t count)
{
    return addNumbers(doc, object, key, values, count);
}
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const int16_t *values, int32_t count)
{
    return addNumbers(doc, object, key, values, count);
}
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const uint32_t *values, int32_t count)
{
    return addNumbers(doc, object, key, values, count);
}
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const int32_t *values, int32_t count)
{
    return addNumbers(doc, object, key, values, count);
}
JsonValue *jsonAddNumberArray(JsonDocument *doc, JsonValue *object, const char *key, const float *values, int32_t count)
{
    return addNumbers(doc, object, key, values, count);
}

JsonValue *jsonAddStringArray(JsonDocument *doc, JsonValue *object, const char *key, const char *const *strings,
                              int32_t count)
{
    JsonValue *array = jsonAddArray(doc, object, key);
    // Each string is copied into the arena by jsonNewString; a nullptr entry becomes "".
    for (int32_t i = 0; i < count; i++) jsonArrayAppend(array, jsonNewString(doc, strings[i]));
    return array;
}

// --- queries -----------------------------------------------------------------------------

int32_t jsonChildCount(const JsonValue *value)
{
    // Scalars and nullptr count as 0. Containers are counted by walking the sibling list, so the
    // cost grows with the number of children.
    if (!isContainer(value)) return 0;
    int32_t n = 0;
    for (const JsonValue *c = value->u.children.first; c; c = c->next) n++;
    return n;
}

JsonValue *jsonFirstChild(const JsonValue *value) { return isContainer(value) ? value->u.children.first : nullptr; }

JsonValue *jsonElementAt(const JsonValue *array, int32_t index)
{
    if (!array || array->kind != JSON_ARRAY || index < 0) return nullptr;
    JsonValue *e = array->u.children.first;
    while (e && index--) e = e->next;
    return e;
}

JsonValue *jsonMember(const JsonValue *object, const char *key)
{
    if (!object || !key || object->kind != JSON_OBJECT) return nullptr;
    for (JsonValue *m = object->u.children.first; m; m = m->next)
        if (m->key && strcmp(m->key, key) == 0) return m;
    return nullptr;
}

JsonValue *jsonMemberNoCase(const JsonValue *object, const char *key)
{
    if (!object || !key || object->kind != JSON_OBJECT) return nullptr;
    for (JsonValue *m = object->u.children.first; m; m = m->next)
        if (m->key && strcasecmp(m->key, key) == 0) return m;
    return nullptr;
}

bool jsonGetBool(const JsonValue *object, const char *key, bool fallback)
{
    const JsonValue *m = typedMember(object, key, JSON_BOOL);
    return m ? m->u.flag : fallback;
}

const char *jsonGetString(const JsonValue *object, const char *key, const char *fallback)
{
    const JsonValue *m = typedMember(object, key, JSON_STRING);
    return m ? m->u.string : fallback;
}

double jsonGetDouble(const JsonValue *object, const char *key, double fallback)
{
    const JsonValue *m = typedMember(object, key, JSON_NUMBER);
    return m ? m->u.number : fallback;
}

float jsonGetFloat(const JsonValue *object, const char *key, float fallback)
{
    const JsonValue *m = typedMember(object, key, JSON_NUMBER);
    return m ? float(m->u.number) : fallback;
}

int32_t jsonGetInt(const JsonValue *object, const char *key, int32_t fallback)
{
    const JsonValue *m = typedMember(object, key, JSON_NUMBER);
    // Truncates and saturates: 2.9 gives 2, 1e12 gives 2147483647, and NaN gives 0.
    return m ? truncateTo<int32_t>(m->u.number) : fallback;
}

int32_t jsonReadNumberArray(uint16_t *out, int32_t count, const JsonValue *value, const char *key)
{
    // The overloads differ only in element type; all of them share readNumbers.
    return readNumbers(out, count, value, key);
}
int32_t jsonReadNumberArray(int16_t *out, int32_t count, const JsonValue *value, const char *key)
{
    return readNumbers(out, count, value, key);
}
int32_t jsonReadNumberArray(uint32_t *out, int32_t count, const JsonValue *value, const char *key)
{
    return readNumbers(out, count, value, key);
}
int32_t jsonReadNumberArray(int32_t *out, int32_t count, const JsonValue *value, const char *key)
{
    return readNumbers(out, count, value, key);
}
int32_t jsonReadNumberArray(float *out, int32_t count, const JsonValue *value, const char *key)
{
    return readNumbers(out, count, value, key);
}
