/*
 * Composes the text of a failed check once, while the exception is being built, so what() only
 * hands out stored characters.
 */
#include "platform/VerifyFailure.h"

#include "platform/DebugOutput.h"

namespace os {

std::string FormatVerifyFailure(const std::string& expression, const std::string& detail,
                                const std::string& file, uint32_t line) {
    return expression + " not true, detail: " + detail + " file: " + file +
           " line: " + std::to_string(line);
}

VerifyFailure::VerifyFailure(std::string expression, std::string detail, std::string file,
                             uint32_t line, std::string function)
    : m_expression(std::move(expression)),
      m_detail(std::move(detail)),
      m_file(std::move(file)),
      m_line(line),
      m_function(std::move(function)),
      m_text(FormatVerifyFailure(m_expression, m_detail, m_file, m_line)) {}

void ReportVerifyFailure(const VerifyFailure& failure) {
    // The stored text leaves out the function name, so it is put in front here.
    DebugOutput("VerifyFailure in " + failure.function() + ": " + failure.what());
}

}  // namespace os
