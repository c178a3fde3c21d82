// The PostgreSQL store's catalogue of applications and its plans.
#include "server/store/StoreChecks.h"
#include "server/store/postgresql/PostgresAccountStore.h"

namespace store {

// The checks run before the call scope is opened, so a refused application reaches no query. An
// existing exe keeps its row and takes the new description and service.
void PostgresAccountStore::putApplication(const Application& application) {
  checkName("the executable name", application.exe);
  checkText("the description", application.description);
  if (application.service <= 0) throw StoreError("a service id must be above 0");
  CallScope call(*this);
  PgQuery(_db,
          "INSERT INTO applications (exe, description, service) VALUES ($1, $2, $3) "
          "ON CONFLICT (exe) DO UPDATE SET description = excluded.description, "
          "service = excluded.service")
      .bind(1, application.exe)
      .bind(2, application.description)
      .bind(3, application.service)
      .run();
  call.release();
}

// Sorted by executable name; column 2 is narrowed to int as the service id.
std::vector<Application> PostgresAccountStore::applications() {
  PgQuery query(_db, "SELECT exe, description, service FROM applications ORDER BY exe");
  std::vector<Application> applications;
  while (query.step()) {
    applications.push_back({query.text(0), query.text(1), static_cast<int>(query.integer(2))});
  }
  return applications;
}

// Every service is validated before the first write. A step of 0 passes; a negative one or one
// above kMaxAmount does not.
void PostgresAccountStore::putPlan(const Plan& plan) {
  if (plan.id <= 0) throw StoreError("a plan id must be above 0");
  for (const PlanService& service : plan.services) {
    if (service.service <= 0) throw StoreError("a service id must be above 0");
    if (service.step < 0 || service.step > kMaxAmount) {
      throw StoreError("the step of service " + std::to_string(service.service) +
                       " is out of range");
    }
  }
  CallScope call(*this);
  // An existing plan row is kept. Its services are then replaced wholesale, so a service left out
  // of plan.services is dropped from the plan.
  PgQuery(_db, "INSERT INTO plans (id) VALUES ($1) ON CONFLICT (id) DO NOTHING")
      .bind(1, plan.id)
      .run();
  PgQuery(_db, "DELETE FROM plan_services WHERE plan = $1").bind(1, plan.id).run();
  for (const PlanService& service : plan.services) {
    // A service named twice is refused by the primary key: StoreError, nothing kept.
    PgQuery(_db, "INSERT INTO plan_services (plan, service, step) VALUES ($1, $2, $3)")
        .bind(1, plan.id)
        .bind(2, service.service)
        .bind(3, service.step)
        .run();
  }
  // Each account already on this plan gets a zero credit for every plan service it lacks. Existing
  // credits are untouched, including those for services the plan no longer lists.
  PgQuery(_db,
          "INSERT INTO credits (account, service, credit) "
          "SELECT a.user_name, p.service, 0 FROM accounts a "
          "JOIN plan_services p ON p.plan = a.plan WHERE a.plan = $1 "
          "ON CONFLICT (account, service) DO NOTHING")
      .bind(1, plan.id)
      .run();
  call.release();
}

std::optional<Plan> PostgresAccountStore::findPlan(int id) {
  // A separate existence query lets a plan with no services come back with an empty list, while an
  // unknown id gives nullopt.
  PgQuery exists(_db, "SELECT 1 FROM plans WHERE id = $1");
  if (!exists.bind(1, id).step()) return std::nullopt;
  Plan plan;
  plan.id = id;
  PgQuery query(_db, "SELECT service, step FROM plan_services WHERE plan = $1 ORDER BY service");
  query.bind(1, id);
  while (query.step()) {
    plan.services.push_back({static_cast<int>(query.integer(0)), query.integer(1)});
  }
  return plan;
}

std::vector<Plan> PostgresAccountStore::plans() {
  std::vector<int> ids;
  {
    PgQuery query(_db, "SELECT id FROM plans ORDER BY id");
    while (query.step()) ids.push_back(static_cast<int>(query.integer(0)));
  }
  std::vector<Plan> plans;
  for (int id : ids) plans.push_back(*findPlan(id));
  return plans;
}

}  // namespace store
