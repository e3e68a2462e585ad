/*
 * Stands in for the platform's property store with one process-wide map behind a single mutex. The
 * test hooks fill, erase or clear it, and __system_property_get reads it. Values are cut when they
 * are written, so a read can copy them whole.
 */
#include "platform/SystemProperties.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "SystemPropertiesTestHooks.h"

namespace {

struct PropertyTable {
    std::mutex mutex;
    std::map<std::string, std::string> values;
};

PropertyTable& Table() {
    static PropertyTable* table = new PropertyTable;  // lives to exit
    return *table;
}

}  // namespace

extern "C" int __system_property_get(const char* name, char* value) {
    if (value == nullptr) return 0;
    // A null name or a missing property reads as an empty string with length 0.
    value[0] = '\0';
    if (name == nullptr) return 0;
    PropertyTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.values.find(name);
    if (it == table.values.end()) return 0;
    // Stored values are already cut to fit PROP_VALUE_MAX with the zero.
    size_t length = it->second.size();
    // The caller's buffer must hold PROP_VALUE_MAX bytes.
    std::memcpy(value, it->second.c_str(), length + 1);
    return static_cast<int>(length);
}

namespace KelvoStandIn {

void SetSystemProperty(const char* name, const char* value) {
    if (name == nullptr) return;
    PropertyTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    // A null value unsets the name.
    if (value == nullptr) {
        table.values.erase(name);
        return;
    }
    // Keeps at most PROP_VALUE_MAX - 1 bytes, leaving room for the terminator.
    table.values[name] = std::string(value, strnlen(value, PROP_VALUE_MAX - 1));
}

void ClearSystemProperties() {
    PropertyTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.values.clear();
}

}  // namespace KelvoStandIn
