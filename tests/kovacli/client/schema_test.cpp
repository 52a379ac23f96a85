/*
 * Verifies the generated KovaManager service descriptor against the method table file named by
 * METHOD_TABLE, which is read as whitespace-separated "method request reply" triples. Rows are
 * matched to service methods by position, so a reordering, a rename, a changed message type or a
 * streaming method fails.
 */
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <fstream>

#include "manager/web-manager/api.grpc.pb.h"

namespace {

// Cuts off as many characters as the package prefix has, without checking that the name actually
// starts with it.
std::string shortName(const google::protobuf::Descriptor* d) {
    const std::string prefix = "manager.v25.web_manager.";
    return d->full_name().substr(prefix.size());
}

// The service must offer every method of the Manager's method table, in
// the table's order, with the table's request and reply messages.
TEST(Schema, ServiceMatchesTheMethodTable) {
    const auto* service = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(
        manager::v25::web_manager::KovaManager::service_full_name());
    ASSERT_NE(service, nullptr);
    std::ifstream table(METHOD_TABLE);
    std::string method, request, reply;
    int i = 0;
    while (table >> method >> request >> reply) {
        // Stops before service->method(i) could index past the last method, and names the table
        // row that has no counterpart.
        ASSERT_LT(i, service->method_count()) << "missing " << method;
        const auto* m = service->method(i++);
        EXPECT_EQ(m->name(), method);
        EXPECT_EQ(shortName(m->input_type()), request) << method;
        EXPECT_EQ(shortName(m->output_type()), reply) << method;
        EXPECT_FALSE(m->client_streaming() || m->server_streaming()) << method;
    }
    // The row count is pinned, and an equal method_count rules out service methods that the table
    // lacks.
    EXPECT_EQ(i, 88);
    EXPECT_EQ(service->method_count(), i);
    EXPECT_EQ(service->file()->package(), "manager.v25.web_manager");
}

}  // namespace
