/*
 * Supplies a converter whose plane conversion throws std::bad_alloc, while its sample conversions
 * and blend return PICTURO_E_FORMAT, so the exception comes from ConvertPlanes alone.
 */
#include "decklink/engine/tests/throwing_picturo.h"

#include <new>

namespace {

class CThrowingPicturo final : public IPicturo2 {
public:
    // There is no reference count: one call ends the object, and the pointer must not be used
    // afterwards.
    void Release() override { delete this; }
    int32_t ConvertPlanes(uint8_t* const*, const int32_t*, uint32_t, int32_t, int32_t, uint8_t* const*, const int32_t*,
                          uint32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, int32_t) override {
        throw std::bad_alloc();
    }
    void Reserved2() override {}
    void Reserved3() override {}
    void Reserved4() override {}
    int32_t ConvertSample(const MediaSample*, MediaSample*, int32_t, uint8_t, int32_t, int32_t) override {
        return PICTURO_E_FORMAT;
    }
    void Reserved6() override {}
    void Reserved7() override {}
    int32_t BlendSample(const MediaSample*, MediaSample*, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return PICTURO_E_FORMAT;
    }
    void Reserved9() override {}
    int32_t ConvertSampleEx(const MediaSample*, MediaSample*, int32_t, uint8_t, int32_t, int32_t) override {
        return PICTURO_E_FORMAT;
    }

private:
    // Private, so the object can't live on the stack or be deleted from outside; Release is its
    // one way out.
    ~CThrowingPicturo() = default;
};

}  // namespace

IPicturo2* NewThrowingPicturo() { return new CThrowingPicturo; }
