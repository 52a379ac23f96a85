// Audit statistics, the log and its export, and saved templates.
#include <fmt/format.h>

#include "crypto/crypto.h"
#include "service/service.h"
#include "service/shared/error_status.h"
#include "service/shared/page_fill.h"
#include "service/shared/request_rules.h"
#include "service/shared/words.h"
#include "state/audit_log.h"
#include "state/seed.h"

namespace devmanager {
namespace {

// Records passed to call.audit; deleting carries words::kLow where creating and updating carry
// words::kNormal.
constexpr Operation kCreateTemplate{"create audit template", words::kConfigManagement, words::kNormal};
constexpr Operation kUpdateTemplate{"update audit template", words::kConfigManagement, words::kNormal};
constexpr Operation kDeleteTemplate{"delete audit template", words::kConfigManagement, words::kLow};

// Kind of the templates that administrators save.
constexpr std::string_view kSavedTemplate = "selfDefine";
// Counted in bytes, as size() measures it.
constexpr std::size_t kMaxTemplateUsername = 64;

using EntriesFn = std::function<void(const std::vector<const AuditEntry*>&, const audit::Period&)>;

// Runs fn over the entries of the period that range names.
grpc::Status overPeriod(Call& call, const pb::Audit::TimeRange& range, const EntriesFn& fn) {
    audit::Period period;
    // The requested range is resolved relative to call.now; a refusal is returned as is and fn
    // never runs.
    if (auto s = audit::resolvePeriod(range, call.now, period); !s.ok()) return s;
    // fn receives the entries within the period together with the period itself, which only the
    // trend handler uses.
    fn(audit::within(call.state, period), period);
    return grpc::Status::OK;
}

grpc::Status checkTemplate(Call& call, const pb::Audit::Template::Info& info, const AuditTemplate* self) {
    // Checks run in a fixed order, name first, so a request with several faults reports the
    // earliest one.
    if (auto s = rules::checkName("template name", info.audit_name()); !s.ok()) return s;
    const AuditTemplate* other =
        findIf(call.state.templates, [&](const AuditTemplate& t) { return t.name == info.audit_name(); });
    // self is the template being updated (null on create), so an update may keep its own name; an
    // exact match with any other template is a conflict.
    if (other && other != self) return conflictf("template name '{}' already exists", info.audit_name());
    if (info.username().size() > kMaxTemplateUsername) return invalid("template username is too long");
    if (auto s = audit::checkFilterWords(info.user_types(), info.event_types(), info.risk_levels()); !s.ok())
        return s;
    return audit::checkTimeRange(info.time_range());
}

// Copies every client-settable field; id and type are left untouched, so an update cannot change
// them.
void assign(AuditTemplate& t, const pb::Audit::Template::Info& info) {
    t.name = info.audit_name();
    t.username = info.username();
    t.userTypes.assign(info.user_types().begin(), info.user_types().end());
    t.eventTypes.assign(info.event_types().begin(), info.event_types().end());
    t.riskLevels.assign(info.risk_levels().begin(), info.risk_levels().end());
    t.timeRange.type = info.time_range().type();
    t.timeRange.range.assign(info.time_range().range().begin(), info.time_range().range().end());
}

void fillTemplate(const AuditTemplate& t, pb::Audit::Template::Info& info) {
    info.set_audit_id(t.id);
    info.set_audit_name(t.name);
    info.set_audit_type(t.type);
    info.set_username(t.username);
    for (const auto& w : t.userTypes) info.add_user_types(w);
    for (const auto& w : t.eventTypes) info.add_event_types(w);
    for (const auto& w : t.riskLevels) info.add_risk_levels(w);
    info.mutable_time_range()->set_type(t.timeRange.type);
    for (int64_t v : t.timeRange.range) info.mutable_time_range()->add_range(v);
}

// Ids of saved templates: the creation time in milliseconds and six random
// digits.
std::string newTemplateId(Call& call) {
    for (;;) {
        // A candidate is drawn again while any template has it; call.now 5000 with digits 042117
        // gives "5000042117".
        std::string id = std::to_string(call.now) + crypto::randomDigits(6);
        if (!call.state.auditTemplate(id)) return id;
    }
}

}  // namespace

grpc::Status DevManager::AuditGetEventCount(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                            pb::Audit::EventCount* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // The statistics handlers each run over the same entry selection, differing only in the
        // audit function that fills the reply.
        return overPeriod(call, *req,
                          [&](const auto& entries, const auto&) { audit::countEvents(entries, *reply); });
    });
}

grpc::Status DevManager::AuditGetEventTrend(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                            pb::Audit::Trends* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        return overPeriod(call, *req, [&](const auto& entries, const auto& period) {
            audit::eventTrend(entries, period, *reply);
        });
    });
}

grpc::Status DevManager::AuditGetReportTimeTrend(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                                 pb::Audit::Trends* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // Only the hour of each entry matters here, so the period itself is not passed on.
        return overPeriod(call, *req,
                          [&](const auto& entries, const auto&) { audit::hourOfDayTrend(entries, *reply); });
    });
}

grpc::Status DevManager::AuditGetRiskLevelDistribution(grpc::ServerContext* ctx,
                                                       const pb::Audit::TimeRange* req,
                                                       pb::Audit::RiskLevelDistributions* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        return overPeriod(
            call, *req, [&](const auto& entries, const auto&) { audit::riskDistribution(entries, *reply); });
    });
}

grpc::Status DevManager::AuditGetEventDistribution(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                                   pb::Audit::EventDistributions* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        return overPeriod(
            call, *req, [&](const auto& entries, const auto&) { audit::eventDistribution(entries, *reply); });
    });
}

grpc::Status DevManager::AuditGetUserDistribution(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                                  pb::Audit::UserDistributions* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        return overPeriod(
            call, *req, [&](const auto& entries, const auto&) { audit::userDistribution(entries, *reply); });
    });
}

grpc::Status DevManager::AuditGetTopUsers(grpc::ServerContext* ctx, const pb::Audit::TimeRange* req,
                                          pb::Audit::UserTopAlarms* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        return overPeriod(call, *req,
                          [&](const auto& entries, const auto&) { audit::topUsers(entries, *reply); });
    });
}

grpc::Status DevManager::AuditListLogs(grpc::ServerContext* ctx, const pb::Audit::Log::ListRequest* req,
                                       pb::Audit::Log::List* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // select applies the request's filters relative to call.now; an invalid filter ends the
        // call with its status.
        auto selection = audit::select(call.state, *req, call.now);
        if (!selection.status.ok()) return selection.status;
        // fillPage gets the page, the page size and all selected entries, and the lambda adds one
        // log to the reply for each entry it passes on.
        fillPage(*reply, req->page(), req->page_size(), selection.entries,
                 [&](const AuditEntry* e) { audit::fillInfo(*e, *reply->add_logs()); });
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuditExportLogs(grpc::ServerContext* ctx, const pb::Audit::Log::ListRequest* req,
                                         pb::Audit::Log::ExportResult* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // An export holds every matching entry; paging fields are ignored.
        auto selection = audit::select(call.state, *req, call.now);
        if (!selection.status.ok()) return selection.status;
        reply->set_content(audit::toCsv(selection.entries));
        reply->set_mime_type("text/csv");
        // The file name carries the time in whole seconds: call.now 1700000000123 gives
        // audit_log_1700000000.csv.
        reply->set_file_path(fmt::format("audit_log_{}.csv", call.now / 1000));
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuditListTemplates(grpc::ServerContext* ctx, const pb::Empty*,
                                            pb::Audit::Template::List* reply) {
    return serve(ctx, __func__, [&](Call& call) {
        // Lists every stored template, system and saved alike, in stored order and without paging.
        for (const AuditTemplate& t : call.state.templates) fillTemplate(t, *reply->add_templates());
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuditCheckTemplateName(grpc::ServerContext* ctx,
                                                const pb::Audit::Template::Base* req, pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        if (auto s = rules::checkName("template name", req->name()); !s.ok()) return s;
        const AuditTemplate* other =
            findIf(call.state.templates, [&](const AuditTemplate& t) { return t.name == req->name(); });
        // Unlike checkTemplate, the own template is found through req->id(), so an id that matches
        // no template makes any existing name a conflict.
        if (other && other->id != req->id())
            return conflictf("template name '{}' already exists", req->name());
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuditCreateTemplate(grpc::ServerContext* ctx, const pb::Audit::Template::Info* req,
                                             pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        // call.audit runs before any check, so refused requests are audited as well.
        call.audit(kCreateTemplate, req->audit_name());
        if (auto s = checkTemplate(call, *req, nullptr); !s.ok()) return s;
        AuditTemplate t;
        t.id = newTemplateId(call);
        // type marks the template as saved; assign never overwrites id or type.
        t.type = std::string(kSavedTemplate);
        assign(t, *req);
        // Adds the new id to the audit record begun above.
        call.auditDetail("id " + t.id);
        // Appended, so a new template is listed after all existing ones.
        call.state.templates.push_back(std::move(t));
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuditUpdateTemplate(grpc::ServerContext* ctx, const pb::Audit::Template::Info* req,
                                             pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        // Audited under the id, since the name may be what is changing.
        call.audit(kUpdateTemplate, req->audit_id());
        AuditTemplate* t = call.state.auditTemplate(req->audit_id());
        if (!t) return notFoundf("template '{}' does not exist", req->audit_id());
        // System templates are refused before the request itself is checked.
        if (isSystemTemplateId(t->id)) return refused("system default templates cannot be changed");
        // The request carries the whole template.
        if (auto s = checkTemplate(call, *req, t); !s.ok()) return s;
        // Every settable field is overwritten, so a list left empty in the request becomes empty.
        assign(*t, *req);
        return grpc::Status::OK;
    });
}

grpc::Status DevManager::AuditDeleteTemplate(grpc::ServerContext* ctx, const pb::Audit::Template::Base* req,
                                             pb::Empty*) {
    return serve(ctx, __func__, [&](Call& call) {
        call.audit(kDeleteTemplate, req->id());
        const AuditTemplate* t = call.state.auditTemplate(req->id());
        if (!t) return notFoundf("template '{}' does not exist", req->id());
        // The refusal names the system id range kFirstSystemTemplate-kLastSystemTemplate.
        if (isSystemTemplateId(t->id)) {
            return refusedf("system default templates ({}-{}) cannot be deleted", kFirstSystemTemplate,
                            kLastSystemTemplate);
        }
        // The name is recorded while t still points into the vector; erase_if below removes the
        // element t refers to.
        call.auditDetail("name " + t->name);
        // Removes every template with this id, matched by exact string comparison.
        std::erase_if(call.state.templates, [&](const AuditTemplate& x) { return x.id == req->id(); });
        return grpc::Status::OK;
    });
}

}  // namespace devmanager
