/*
 * Keeps one script engine with the user script loaded in it and passes hooks to that script.
 * InitScript must come before the hooks, and Release drops the script again. OfferAction, AskValue
 * and Notify test the setting, then go through Run, which picks how failures are logged and hands
 * the call to the Script object.
 */
#include "runtime/script/user_script.h"

#include <cassert>

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/script/host_script_object.h"
#include "platform/script/script_programs.h"
#include "runtime/script/script_messages.h"

namespace kvo::runtime {

bool HookAnswersTrue(const Variant& answer) noexcept {
  try {
    // Text that is no Boolean can make the conversion throw; that counts as a no.
    return ToBoolean(answer);
  } catch (...) {
    return false;
  }
}

UserScript::UserScript(UserScriptSetup setup)
    : setup_(std::move(setup)),
      programs_(std::make_shared<script::ScriptPrograms>(kProgramsGrace)),
      engine_(std::make_unique<script::ScriptWorker>(setup_.bound, programs_, setup_.whole_bound, setup_.stop_asked,
                                                     setup_.let_events_run)) {
  if (setup_.hs != nullptr) hs_object_ = std::make_unique<script::HostScriptObject>(*setup_.hs);
  if (!setup_.log && setup_.hs != nullptr) {
    host::HostApplication* hs = setup_.hs;
    setup_.log = [hs](std::string_view source, std::string_view message) { hs->writelog(source, message); };
  }
}

// Runs before the members go; user_script_, declared last, is then destroyed ahead of the engine
// it refers to.
UserScript::~UserScript() { programs_->EndAll(); }

void UserScript::Log(std::string_view message) const {
  if (setup_.log) setup_.log(kScriptLogSource, message);
}

void UserScript::InitScript() {
  if (engine_->Busy()) {
    // The script object holds on to the old engine, so it goes before that engine is replaced.
    user_script_.reset();
    engine_ = std::make_unique<script::ScriptWorker>(setup_.bound, programs_, setup_.whole_bound, setup_.stop_asked,
                                                     setup_.let_events_run);
  }
  // When the engine was not busy, a throw here leaves the script loaded so far in place.
  engine_->Reset();
  user_script_.reset();
  if (hs_object_) engine_->AddObject("hs", *hs_object_, true);
  if (setup_.cv != nullptr) engine_->AddObject("cv", *setup_.cv, true);
  for (const auto& [name, factory] : setup_.classes) engine_->AddClass(name, factory);
  user_script_ = std::make_unique<Script>(*engine_, setup_.scripts_folder, setup_.log);
  // The object is in place before its file loads, so after a logged load failure Run still passes
  // hooks to it.
  user_script_->Add(std::string(kUserScriptFile), std::string(kUserScriptModule));
}

void UserScript::Release() {
  // Comes before the busy test, so programs started by a call that was given up are ended too.
  programs_->EndAll();
  if (engine_->Busy()) {
    user_script_.reset();
    engine_ = std::make_unique<script::ScriptWorker>(setup_.bound, programs_, setup_.whole_bound, setup_.stop_asked,
                                                     setup_.let_events_run);
  }
  engine_->Reset();
  user_script_.reset();
}

Variant UserScript::Run(Hook hook, std::string_view parameter) {
  if (!user_script_) {
    Log(RunErrorMessage(script::ScriptError(kErrObjectNotSet, "Object variable not set: the user script is not loaded")));
    // The empty answer counts as False for an action and as empty text for a value.
    return Variant();
  }
  const bool polled = GetHookInfo(hook).kind == HookKind::Value;
  return user_script_->Run(HookName(hook), parameter,
                           polled ? Script::Failures::kRepeatsCounted : Script::Failures::kEachWritten);
}

bool UserScript::OfferAction(bool gScriptEnable, Hook hook, std::string_view parameter) {
  assert(GetHookInfo(hook).kind == HookKind::Action);
  if (!gScriptEnable) return true;
  return HookAnswersTrue(Run(hook, parameter));
}

std::string UserScript::AskValue(bool gScriptEnable, Hook hook, std::string_view parameter) {
  assert(GetHookInfo(hook).kind == HookKind::Value);
  if (!gScriptEnable) return {};
  return ToText(Run(hook, parameter));
}

void UserScript::Notify(bool gScriptEnable, Hook hook, std::string_view parameter) {
  assert(GetHookInfo(hook).kind == HookKind::Notification);
  if (gScriptEnable) Run(hook, parameter);
}

}  // namespace kvo::runtime
