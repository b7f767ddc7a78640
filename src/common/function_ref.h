#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kvo {

template <class Signature>
class FunctionRef;

namespace detail {
// What a FunctionRef of `Self` may refer to: an object callable with `Args`
// giving `Result`, other than a FunctionRef itself or a function.
template <class Callable, class Self, class Result, class... Args>
concept ReferableAs = !std::is_same_v<std::remove_cvref_t<Callable>, Self> &&
                      !std::is_function_v<std::remove_reference_t<Callable>> &&
                      std::is_invocable_r_v<Result, Callable&, Args...>;
}  // namespace detail

// A reference to something callable that the caller keeps alive: the
// parameter type of a function that runs what it is given and does not keep
// it (a trapped step), at the cost of a pointer call, where std::function
// copies the callable and allocates for any that captures more than two
// references. Never store one beyond the call that receives it.
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  // The concept leaves FunctionRef itself to the copy constructor; the
  // forwarding-reference check does not read concepts.
  template <detail::ReferableAs<FunctionRef, Result, Args...> Callable>
  FunctionRef(Callable&& callable) noexcept  // NOLINT(bugprone-forwarding-reference-overload)
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, Args... args) -> Result {
          return std::invoke(*static_cast<std::remove_reference_t<Callable>*>(object), std::forward<Args>(args)...);
        }) {}

  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  Result (*call_)(void*, Args...);
};

}  // namespace kvo
