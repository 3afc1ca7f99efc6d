// servicetable.h: tables of services (function pointers) that the program fills at start-up,
// declared from one list of entries. The list gives each entry's type and whether the program
// fills it or leaves it empty on purpose, so a check can walk every entry of every table and a
// new entry is checked without more code.
#pragma once

// How the program treats an entry of a service table.
enum ServiceUse : int {
    kServiceFilled    = 0,   // the start-up fills it; an empty one is a fault
    kServiceLeftEmpty = 1,   // left empty on purpose (its callers do without it)
};

// One entry as a check sees it.
struct ServiceEntryState {
    const char *table;
    const char *entry;
    bool        filled;
    bool        leftEmpty;
};
using ServiceEntryVisitor = void (*)(const ServiceEntryState &state, void *user);

// An entry list is a macro taking X(return type, name, (parameters), use).
#define DZ_SERVICE_MEMBER(ret, name, params, use) ret(*name) params;
#define DZ_SERVICE_EXTERN(ret, name, params, use) extern ret(*name) params;
#define DZ_SERVICE_VISIT_MEMBER(ret, name, params, use) \
    visit(ServiceEntryState{tableName, #name, table.name != nullptr, (use) == kServiceLeftEmpty}, user);
#define DZ_SERVICE_VISIT_GLOBAL(ret, name, params, use) \
    visit(ServiceEntryState{tableName, #name, name != nullptr, (use) == kServiceLeftEmpty}, user);

// A table held in a struct: the struct and the walk over its entries.
#define DZ_SERVICE_TABLE(Type, LIST)                                                                 \
    struct Type {                                                                                    \
        LIST(DZ_SERVICE_MEMBER)                                                                      \
    };                                                                                               \
    inline void VisitServiceEntries(const Type &table, const char *tableName, ServiceEntryVisitor visit, \
                                    void *user)                                                      \
    {                                                                                                \
        LIST(DZ_SERVICE_VISIT_MEMBER)                                                                \
    }

// A table of separate function-pointer variables (defined in the module's source): their
// declarations and the walk over them, named Visit<Name>.
#define DZ_SERVICE_GLOBALS(Name, LIST)                                                  \
    LIST(DZ_SERVICE_EXTERN)                                                             \
    inline void Visit##Name(ServiceEntryVisitor visit, void *user)                     \
    {                                                                                   \
        const char *tableName = #Name;                                                  \
        LIST(DZ_SERVICE_VISIT_GLOBAL)                                                   \
    }
