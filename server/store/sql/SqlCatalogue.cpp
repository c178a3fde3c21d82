// The SQL store's catalogue of applications and its plans.
#include "server/store/StoreChecks.h"
#include "server/store/sql/SqlAccountStore.h"

namespace store {

// Checks every field before opening a call, then inserts the application or, for an exe already
// present, replaces its description and service.
void SqlAccountStore::putApplication(const Application& application) {
  checkName("the executable name", application.exe);
  checkText("the description", application.description);
  if (application.service <= 0) throw StoreError("a service id must be above 0");
  CallScope call(*this);
  SqlQuery(*_db,
           "INSERT INTO applications (exe, description, service) VALUES (?, ?, ?) "
           "ON CONFLICT (exe) DO UPDATE SET description = excluded.description, "
           "service = excluded.service")
      .bind(1, application.exe)
      .bind(2, application.description)
      .bind(3, application.service)
      .run();
  call.release();
}

std::vector<Application> SqlAccountStore::applications() {
  SqlQuery query(*_db, "SELECT exe, description, service FROM applications ORDER BY exe");
  std::vector<Application> applications;
  while (query.step()) {
    applications.push_back({query.text(0), query.text(1), static_cast<int>(query.integer(2))});
  }
  return applications;
}

// Every service is validated before anything is written, so a step outside 0..kMaxAmount or a
// service id of 0 or below leaves the stored plan unchanged.
void SqlAccountStore::putPlan(const Plan& plan) {
  if (plan.id <= 0) throw StoreError("a plan id must be above 0");
  for (const PlanService& service : plan.services) {
    if (service.service <= 0) throw StoreError("a service id must be above 0");
    if (service.step < 0 || service.step > kMaxAmount) {
      throw StoreError("the step of service " + std::to_string(service.service) +
                       " is out of range");
    }
  }
  CallScope call(*this);
  // The plan row is created if missing and its service list replaced wholesale; the delete and the
  // inserts run in one call, so a failing insert keeps the old list.
  SqlQuery(*_db, "INSERT INTO plans (id) VALUES (?) ON CONFLICT (id) DO NOTHING")
      .bind(1, plan.id)
      .run();
  SqlQuery(*_db, "DELETE FROM plan_services WHERE plan = ?").bind(1, plan.id).run();
  for (const PlanService& service : plan.services) {
    // A service named twice is refused by the primary key: StoreError, nothing kept.
    SqlQuery(*_db, "INSERT INTO plan_services (plan, service, step) VALUES (?, ?, ?)")
        .bind(1, plan.id)
        .bind(2, service.service)
        .bind(3, service.step)
        .run();
  }
  // Gives every account on this plan a 0 credit on each service it now lacks; existing credits,
  // including those of services dropped from the plan, stay.
  SqlQuery(*_db,
           "INSERT INTO credits (account, service, credit) "
           "SELECT a.user_name, p.service, 0 FROM accounts a "
           "JOIN plan_services p ON p.plan = a.plan WHERE a.plan = ? "
           "ON CONFLICT (account, service) DO NOTHING")
      .bind(1, plan.id)
      .run();
  call.release();
}

std::optional<Plan> SqlAccountStore::findPlan(int id) {
  // Existence is checked on plans itself, since a plan with no services has no plan_services rows
  // but is still returned, with an empty list.
  SqlQuery exists(*_db, "SELECT 1 FROM plans WHERE id = ?");
  if (!exists.bind(1, id).step()) return std::nullopt;
  Plan plan;
  plan.id = id;
  SqlQuery query(*_db, "SELECT service, step FROM plan_services WHERE plan = ? ORDER BY service");
  query.bind(1, id);
  while (query.step()) {
    plan.services.push_back({static_cast<int>(query.integer(0)), query.integer(1)});
  }
  return plan;
}

std::vector<Plan> SqlAccountStore::plans() {
  // The ids are read to the end and their query destroyed before findPlan runs its own statements
  // on the same connection.
  std::vector<int> ids;
  {
    SqlQuery query(*_db, "SELECT id FROM plans ORDER BY id");
    while (query.step()) ids.push_back(static_cast<int>(query.integer(0)));
  }
  std::vector<Plan> plans;
  for (int id : ids) plans.push_back(*findPlan(id));
  return plans;
}

}  // namespace store
