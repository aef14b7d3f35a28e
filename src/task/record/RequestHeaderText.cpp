#include "task/record/RequestHeaderText.h"

namespace ZkTorvane {

bool IsSingleHeaderLine(std::u16string_view text) {
    return text.find_first_of(u"\r\n") == std::u16string_view::npos;
}

}  // namespace ZkTorvane
