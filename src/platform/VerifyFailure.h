// The kernel's internal consistency failure: an exception caught at every message,
// timer and interface boundary, so one failed check fails one operation.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace os {

class VerifyFailure : public std::exception {
public:
    VerifyFailure(std::string expression, std::string detail, std::string file, uint32_t line,
                  std::string function);

    // "<expression> not true, detail: <detail> file: <file> line: <line>"
    const char* what() const noexcept override { return m_text.c_str(); }
    const std::string& expression() const { return m_expression; }
    const std::string& detail() const { return m_detail; }
    const std::string& file() const { return m_file; }
    uint32_t line() const { return m_line; }
    const std::string& function() const { return m_function; }

private:
    std::string m_expression;
    std::string m_detail;
    std::string m_file;
    uint32_t m_line;
    std::string m_function;
    std::string m_text;
};

// Builds the failure text without raising (for conditions that come from outside).
std::string FormatVerifyFailure(const std::string& expression, const std::string& detail,
                                const std::string& file, uint32_t line);

// Runs body and turns a VerifyFailure into a debug-output report and `onFailure`.
// Used at the message, timer and interface boundaries.
template <class Body, class R>
R GuardVerify(Body&& body, R onFailure);
void ReportVerifyFailure(const VerifyFailure& failure);

template <class Body, class R>
R GuardVerify(Body&& body, R onFailure) {
    try {
        return body();
    } catch (const VerifyFailure& failure) {
        ReportVerifyFailure(failure);
        return onFailure;
    }
}

}  // namespace os
