/*
 * Checks that jq sees the same document whether it reads the text printJson writes for a Manager
 * reply or a value that JsonValueBuilder builds straight from the message. Every method of the
 * KovaManager service has its reply type tried with 25 seeds. Seed 0 leaves the message empty, and
 * each other seed has Filler set fields through protobuf reflection with awkward values. Both
 * forms go through a compiled tojson filter, and seen turns each result, or the filter's error,
 * into a compact string so the two can be compared as text.
 */
#include "cmdutil/json/value.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/app.h"
#include "client/connection.h"
#include "client/token_store.h"
#include "cmdutil/json/output.h"
#include "jq/filter.h"
#include "manager/web-manager/api.grpc.pb.h"

namespace {

namespace protobuf = google::protobuf;
using Field = protobuf::FieldDescriptor;

// Fills a message with values picked from each type's awkward ones: the
// extremes, strings JSON must escape, floats whose text is shorter than
// their binary value, NaN and the infinities, -0, an enum number the schema
// lacks, set and unset sub-messages, empty and longer lists.
class Filler {
public:
    // The seed fixes the whole sequence of picks, so a failing seed can be rerun to get the same
    // message.
    explicit Filler(unsigned seed) : random_(seed) {}

    // Visits every field of the message's descriptor and adds values to it. depth counts the
    // sub-messages already entered, and add uses it to stop filling optional sub-messages past
    // depth 3.
    void fill(protobuf::Message& message, int depth) {
        const protobuf::Descriptor& type = *message.GetDescriptor();
        for (int i = 0; i < type.field_count(); ++i) {
            const Field& field = *type.field(i);
            // A map gets at most one entry: the order of several is the
            // protobuf mapping's own and not the same twice.
            const int count = field.is_map() ? pick(2) : field.is_repeated() ? pick(3) : 1;
            // A repeated field gets 0 to 2 items, a map 0 or 1, and a singular field is set
            // exactly once. The map test must come first because a map is also repeated.
            for (int item = 0; item < count; ++item) add(message, field, depth);
        }
    }

private:
    // Uniform over 0 to n-1 inclusive, so n must be at least 1. That holds for every list below
    // and for an enum's value count.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    template <typename T>
    T pickOf(const std::vector<T>& values) {
        return values[static_cast<size_t>(pick(static_cast<int>(values.size())))];
    }

    // Adds one value for field: a repeated field has it appended through the Add call, and a
    // singular one has it stored through the Set call.
    void add(protobuf::Message& message, const Field& field, int depth) {
        const protobuf::Reflection& r = *message.GetReflection();
        const bool many = field.is_repeated();
        switch (field.cpp_type()) {
            case Field::CPPTYPE_INT32: {
                const int32_t v = pickOf<int32_t>(
                    {0, -1, 7, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()});
                many ? r.AddInt32(&message, &field, v) : r.SetInt32(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_UINT32: {
                const uint32_t v = pickOf<uint32_t>({0, 3, std::numeric_limits<uint32_t>::max()});
                many ? r.AddUInt32(&message, &field, v) : r.SetUInt32(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_INT64: {
                const int64_t v = pickOf<int64_t>({0, -5, 1'700'000'000, std::numeric_limits<int64_t>::min(),
                                                   std::numeric_limits<int64_t>::max()});
                many ? r.AddInt64(&message, &field, v) : r.SetInt64(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_UINT64: {
                // The 64-bit extremes cannot all be held exactly by a double, so both paths must
                // agree on how they write them.
                const uint64_t v = pickOf<uint64_t>({0, 40'000, std::numeric_limits<uint64_t>::max()});
                many ? r.AddUInt64(&message, &field, v) : r.SetUInt64(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_DOUBLE: {
                // Mixes short decimal forms such as 0.1 and 1e20, the smallest subnormal 5e-324,
                // the largest finite double, and NaN and the infinities, which JSON numbers cannot
                // express.
                const double v =
                    pickOf<double>({0.0, -0.0, 0.1, 3.0, 1e20, 1e-7, 123456789.125, -2.5e-300, 5e-324,
                                    std::numeric_limits<double>::max(), NAN, INFINITY, -INFINITY});
                many ? r.AddDouble(&message, &field, v) : r.SetDouble(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_FLOAT: {
                // 16777217.0f is not representable and rounds to 16777216, and 1e-45f is the
                // smallest float subnormal. 0.1f and 33.333332f print with few digits as floats
                // but with many once widened to double.
                const float v = pickOf<float>({0.0f, -0.0f, 0.1f, 0.3f, 2.5f, 16777217.0f, 1e-45f,
                                               3.4028235e38f, 33.333332f, NAN, -INFINITY});
                many ? r.AddFloat(&message, &field, v) : r.SetFloat(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_BOOL: {
                const bool v = pick(2) == 1;
                many ? r.AddBool(&message, &field, v) : r.SetBool(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_ENUM: {
                const protobuf::EnumDescriptor& type = *field.enum_type();
                // One pick in four uses the bare number 99 instead of a declared value, so both
                // paths meet a number they may have no name for.
                const int v = pick(4) == 0 ? 99 : type.value(pick(type.value_count()))->number();
                many ? r.AddEnumValue(&message, &field, v) : r.SetEnumValue(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_STRING: {
                // The explicit length 7 keeps the embedded NUL that a plain literal would cut
                // short. Text fields get strings needing JSON escaping or carrying non-ASCII
                // UTF-8.
                const std::string v =
                    field.type() == Field::TYPE_BYTES
                        ? pickOf<std::string>({"", std::string("\0\xff\xfe bin", 7), "ab", "abc"})
                        : pickOf<std::string>({"", "plain", "quote \" back\\slash /", "ctl \x01\x1f\n\t\x7f",
                                               "ünïcödé ✓ 𝄞", "</script>&<", "line\u2028sep"});
                many ? r.AddString(&message, &field, v) : r.SetString(&message, &field, v);
                break;
            }
            case Field::CPPTYPE_MESSAGE:
                // Map entries always; other sub-messages set or not.
                if (!field.is_map() && (depth > 3 || pick(3) == 0)) break;
                // A repeated message field gets a new element appended, while MutableMessage
                // creates a singular one on demand and marks it present.
                fill(many ? *r.AddMessage(&message, &field) : *r.MutableMessage(&message, &field), depth + 1);
                break;
        }
    }

    // mt19937's output for a seed is fixed by the standard, but uniform_int_distribution's mapping
    // is not, so another standard library may build other messages from the same seed.
    std::mt19937 random_;
};

// The document as jq sees it: compact, keys in their order.
std::string seen(jq::Filter& identity, std::string_view text) {
    // Keeps the last result the filter emits; tojson emits one, so got ends as the whole document.
    std::string got;
    const util::Status status = identity.run(text, [&](std::string_view result) { got = result; });
    // A filter failure becomes text starting with "error: ", so it shows up as a mismatch in the
    // comparison instead of ending the test.
    return status.ok() ? got : "error: " + status.error().message();
}

std::string seen(jq::Filter& identity, jq::Value value) {
    std::string got;
    const util::Status status =
        identity.run(std::move(value), [&](std::string_view result) { got = result; });
    return status.ok() ? got : "error: " + status.error().message();
}

// A filter sees the same document in every reply of the Manager, built from
// the message or read from printJson's text.
TEST(JsonValueTest, TheDocumentOfPrintJsonsText) {
    // The service is looked up in the generated pool, so the loop covers every method the compiled
    // service declares.
    const protobuf::ServiceDescriptor* service =
        protobuf::DescriptorPool::generated_pool()->FindServiceByName(
            manager::v25::web_manager::KovaManager::service_full_name());
    ASSERT_NE(service, nullptr);
    // tojson turns its input back into compact JSON text, so both forms reach the comparison in
    // one spelling.
    auto identity = jq::Filter::compile("tojson");
    ASSERT_TRUE(identity.ok()) << identity.error().message();
    kova::LazyConnection manager([] { return nullptr; });
    const kova::TokenStore tokens;
    std::istringstream in;

    for (int m = 0; m < service->method_count(); ++m) {
        const protobuf::Descriptor& type = *service->method(m)->output_type();
        for (unsigned seed = 0; seed < 25; ++seed) {
            std::unique_ptr<protobuf::Message> reply(
                protobuf::MessageFactory::generated_factory()->GetPrototype(&type)->New());
            // Seed 0 keeps the message empty, covering a reply with every field unset.
            if (seed > 0) Filler(seed).fill(*reply, 0);
            std::ostringstream out;
            // A fresh App and stream each round, so out holds only this reply's text.
            kova::App app{manager, tokens, in, out};
            ASSERT_TRUE(kova::printJson(app, *reply).ok()) << type.full_name();

            const std::string want = seen(*identity, out.str());
            // The message names the reply type and seed, and ShortDebugString shows the exact
            // values, so a failing case can be rebuilt with Filler.
            EXPECT_EQ(seen(*identity, kova::JsonValueBuilder().build(*reply)), want)
                << type.full_name() << " seed " << seed << ": " << reply->ShortDebugString();
        }
    }
}

}  // namespace
