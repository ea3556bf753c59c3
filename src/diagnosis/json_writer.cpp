/*
 * Builds JSON by appending to one string, each value passing through begin for its comma and key.
 * Nothing checks the nesting, so callers must balance the brackets and give keys only inside
 * objects.
 */
#include "json_writer.h"

#include <cstdio>

namespace {

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

void JsonWriter::begin(const char *key)
{
    if (!first_)
        text_ += ',';
    first_ = false;
    if (key)
        text_ += quoted(key) + ':';
}

void JsonWriter::open(const char *key, char bracket)
{
    begin(key);
    text_ += bracket;
    first_ = true;
}

void JsonWriter::close(char bracket)
{
    // The closed container is now a member of its parent, so one flag serves every depth without a
    // stack.
    text_ += bracket;
    first_ = false;
}

void JsonWriter::string(const char *key, const std::string &value)
{
    begin(key);
    text_ += quoted(value);
}

void JsonWriter::number(const char *key, long long value)
{
    begin(key);
    text_ += std::to_string(value);
}

void JsonWriter::boolean(const char *key, bool value)
{
    begin(key);
    text_ += value ? "true" : "false";
}

void JsonWriter::null(const char *key)
{
    begin(key);
    text_ += "null";
}
