// A JSON text written member by member, for the diagnosis's answer: objects and arrays opened and
// closed in order, strings escaped as RFC 8259 asks (their bytes UTF-8 already).
#pragma once

#include <string>

class JsonWriter {
public:
    // Opens an object or array, as the value of key inside an object or, with no key, as the
    // next element of an array or the whole text.
    void open(const char *key, char bracket);
    void close(char bracket);
    void string(const char *key, const std::string &value);
    void number(const char *key, long long value);
    void boolean(const char *key, bool value);
    void null(const char *key);
    const std::string &text() const { return text_; }

private:
    void begin(const char *key); // the comma and key before a value
    std::string text_;
    bool first_ = true; // no member yet in the innermost object or array
};
