#include "task/record/ChangeStamp.h"

#include "platform/Clock.h"

namespace ZkTorvane {

int CChangeStamp::Assign(const CChangeStamp& other) {
    if (m_value == other.m_value) return 0;
    m_value = other.m_value;
    return 1;
}

CChangeStamp CChangeStamp::Next() { return NextAt(static_cast<uint64_t>(os::Now())); }

CChangeStamp CChangeStamp::NextAt(uint64_t nowSeconds) {
    uint64_t next = nowSeconds << kCounterBits;
    if (nowSeconds == GetSeconds()) {
        // OR-ing a full counter's successor into the seconds would move the stamp
        // into the next second, or back to counter 0 of this one.
        uint64_t counter = m_value & kCounterMask;
        next |= counter == kCounterMask ? counter : counter + 1;
    }
    Assign(CChangeStamp(next));
    return *this;
}

}  // namespace ZkTorvane
