// EV::Loop::Async.
//
// The loop's thread and the interpreter take turns. The only thing that the thread does on its own
// is to block in the backend's poll; for the rest of an iteration it interrupts the interpreter,
// which stands still while it lets the thread work:
//
//   thread       poll | ask . . . collect events . . . . . . . . . get ready | poll
//   interpreter  ----------- give turn . . . . . . callbacks, give turn . . . ------
//
// So libev's data is never in two hands at once. A mutex could not promise that, since Perl stops a
// watcher whenever its variable goes out of scope, locked or not, and may fork at any time. What is
// left for lock() to do is to put the turns off.
//
// Perl runs only on the interpreter's thread. That takes a detour for a periodic watcher's
// reschedule function, which libev calls in the middle of the thread's turn: a stand-in parks the
// watcher in the far future, and the interpreter calls the function once the turn is over.

#include <pthread.h>
#include <semaphore.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "extensions/binding.h"

#include <EV/EVAPI.h>

namespace {

using binding::Arguments;

constexpr char kPackage[] = "EV::Loop::Async";

constexpr ev_tstamp kParked = 1e30;

class AsyncLoop;
thread_local AsyncLoop* threads_loop = nullptr;  // null on the interpreter's thread

void await(sem_t& turn) {
  const int poll_errno = errno;  // which libev has yet to look at
  while (sem_wait(&turn) != 0) continue;
  errno = poll_errno;
}

// Runs Perl code for a program that was interrupted anywhere, so its stack and $@ are set aside.
void run_aside(auto work) {
  dSP;
  ENTER;
  PUSHSTACKi(PERLSI_SIGNAL);
  save_scalar(PL_errgv);
  work();
  LEAVE;
  POPSTACK;
}

// To EV, a watcher is a blessed string that holds libev's structure.
ev_periodic* periodic_of(SV* value) { return reinterpret_cast<ev_periodic*>(SvPVX(value)); }

// EV's own reschedule_cb, which calls the watcher's Perl function.
decltype(ev_periodic::reschedule_cb) ev_reschedule = nullptr;

ev_tstamp next_time(ev_periodic* watcher, ev_tstamp now) {
  // EV reads the result outside its eval, where a fatal warning would hit the interrupted program.
  COP without_warnings = *PL_curcop;
  without_warnings.cop_warnings = pWARN_NONE;
  ev_tstamp time;
  run_aside([&] {
    SAVEVPTR(PL_curcop);
    PL_curcop = &without_warnings;
    time = ev_reschedule(watcher, now);
  });
  return time;
}

// An Async::Interrupt object, and the function with which any thread can signal it.
struct Interrupt {
  SV* object;
  void (*signal_function)(void* argument, int value);
  void* signal_argument;

  void signal() const { signal_function(signal_argument, 1); }
};

class AsyncLoop {
 public:
  AsyncLoop(SV* self, struct ev_loop* loop, Interrupt interrupt)
      : self_(self), loop_(loop), interrupt_(interrupt), next_(std::exchange(first_, this)) {
    SvREFCNT_inc_simple_void_NN(interrupt_.object);
    ev_async_init(&wakeup_, [](struct ev_loop*, ev_async*, int) {});
    ev_async_start(loop_, &wakeup_);
    ev_set_userdata(loop_, this);
    ev_set_loop_release_cb(loop_, before_poll, after_poll);
    ev_set_invoke_pending_cb(loop_, on_pending);
  }

  ~AsyncLoop() {
    AsyncLoop** link = &first_;
    while (*link != this) link = &(*link)->next_;
    *link = next_;

    stop();
    ev_loop_destroy(loop_);
    SvREFCNT_dec(interrupt_.object);
  }

  SV* interrupt() const { return interrupt_.object; }
  void set_max_foreground_loops(UV count) { max_foreground_loops_ = count; }

  // Also gives the loop its thread: when it is new, and in a forked child that goes on using it.
  void notify() {
    if (has_thread_) {
      ev_async_send(loop_, &wakeup_);
    } else if (PL_phase != PERL_PHASE_DESTRUCT) {
      start();
      take_turns();
    }
  }

  void lock() {
    hold();
    ++explicit_holds_;
  }

  void unlock() {
    if (explicit_holds_ == 0) croak("%s: unlock without a lock", kPackage);
    --explicit_holds_;
    release();
  }

  // Holds the loop, and keeps it alive, until the interpreter leaves its current scope.
  void hold_for_scope() {
    binding::retain(self_);
    hold();
    SAVEDESTRUCTOR_X([](void* loop) { static_cast<AsyncLoop*>(loop)->release(); }, this);
  }

  SV* self() const { return self_; }

  // The c_cb of every loop's interrupt object. That may outlive its loop, so it is looked up.
  static void on_interrupt(void* self, int) {
    if (AsyncLoop* loop = find(self)) loop->take_turns();
  }

  // Between the END blocks and global destruction, which frees objects in any order.
  static int stop_all() {
    for (AsyncLoop* loop = first_; loop; loop = loop->next_) loop->stop();
    return 0;
  }

  static void after_fork_in_child() {
    for (AsyncLoop* loop = first_; loop; loop = loop->next_) {
      loop->has_thread_ = false;
      ev_loop_fork(loop->loop_);
    }
  }

  // Puts the stand-in in place, if the watcher belongs to one of our loops and needs it.
  static void adopt(ev_periodic* watcher) {
    if (!watcher->reschedule_cb || watcher->reschedule_cb == reschedule) return;
    if (find(watcher->loop)) ev_reschedule = std::exchange(watcher->reschedule_cb, reschedule);
  }

 private:
  // On the interpreter's thread.

  static AsyncLoop* find(const void* self) {
    AsyncLoop* loop = first_;
    while (loop && loop->self_ != self) loop = loop->next_;
    return loop;
  }

  void start() {
    sem_init(&threads_turn_, 0, 0);
    sem_init(&interpreters_turn_, 0, 0);
    wants_turn_ = true;

    sigset_t all_signals;
    sigfillset(&all_signals);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setsigmask_np(&attributes, &all_signals);
    pthread_attr_setstacksize(&attributes, 256 << 10);  // address space is scarce
    const int error = pthread_create(&thread_, &attributes, run, this);
    pthread_attr_destroy(&attributes);
    if (error) croak("%s: cannot start a thread: %s", kPackage, std::strerror(error));
    has_thread_ = true;
  }

  void stop() {
    if (!std::exchange(has_thread_, false)) return;
    stopping_ = true;
    ev_async_send(loop_, &wakeup_);
    sem_post(&threads_turn_);
    pthread_join(thread_, nullptr);
  }

  void hold() {
    if (holds_++ == 0) ev_now_update(loop_);  // else new timers count from the last event
  }

  void release() {
    if (--holds_ == 0 && has_thread_ && wants_turn_) interrupt_.signal();
  }

  // Gives the thread the turns it wants, until it polls again.
  void take_turns() {
    if (holds_ > 0) return;
    ENTER;
    hold_for_scope();
    while (has_thread_ && wants_turn_.exchange(false)) {
      AV* parked = give_turn();
      const bool polling = !std::exchange(callbacks_due_, false);
      for (Size_t i = 0; i < av_count(parked); ++i) unpark(periodic_of(AvARRAY(parked)[i]));
      if (polling) {
        if (av_count(parked) > 0) ev_async_send(loop_, &wakeup_);
        break;
      }
      run_aside([this] { run_callbacks(); });
    }
    LEAVE;
  }

  // Returns the watchers that were parked in the turn, which last until the current scope ends.
  AV* give_turn() {
    AV* parked = newAV();
    SAVEFREESV(parked);
    while (true) {
      sem_post(&threads_turn_);
      await(interpreters_turn_);
      if (!just_parked_) return parked;
      av_push(parked, SvREFCNT_inc(std::exchange(just_parked_, nullptr)->self));
    }
  }

  void unpark(ev_periodic* watcher) {
    const auto is_parked = [&] { return ev_is_active(watcher) && watcher->at == kParked; };
    if (!is_parked()) return;
    static ev_tstamp time;
    time = next_time(watcher, ev_now(loop_));
    if (!is_parked()) return;  // the function stopped it or set it anew

    // Only a restart moves a watcher, and that must not cancel the event that it has pending.
    const int pending = std::exchange(watcher->pending, 0);
    watcher->reschedule_cb = [](ev_periodic*, ev_tstamp) noexcept { return time; };
    ev_periodic_stop(loop_, watcher);
    ev_periodic_start(loop_, watcher);
    watcher->reschedule_cb = reschedule;
    watcher->pending = pending;
  }

  void run_callbacks() {
    SAVEBOOL(in_callbacks_);
    in_callbacks_ = true;

    ev_invoke_pending(loop_);
    for (UV i = 0; i < max_foreground_loops_; ++i) {
      had_events_ = false;
      ev_run(loop_, EVRUN_NOWAIT);
      if (!had_events_) break;
    }
  }

  // libev's on_pending, in a run on the interpreter's thread.
  void invoke_in_foreground() {
    if (!in_callbacks_) croak("%s: the loop runs by itself and cannot be run", kPackage);
    had_events_ |= ev_pending_count(loop_) > 0;
    ev_invoke_pending(loop_);
  }

  // On the loop's thread, but for libev's hooks, which a foreground run calls too.

  static AsyncLoop& of(struct ev_loop* loop) { return *static_cast<AsyncLoop*>(ev_userdata(loop)); }

  void await_turn() {
    await(threads_turn_);
    if (stopping_) sem_post(&threads_turn_);  // every turn from here on is ours
  }

  static void* run(void* argument) {
    AsyncLoop& self = *static_cast<AsyncLoop*>(argument);
    threads_loop = &self;
    self.await_turn();
    while (!self.stopping_) ev_run(self.loop_, 0);
    return nullptr;
  }

  static void before_poll(struct ev_loop* loop) {
    if (threads_loop) sem_post(&of(loop).interpreters_turn_);
  }

  static void after_poll(struct ev_loop* loop) {
    if (!threads_loop) return;
    AsyncLoop& self = of(loop);
    self.wants_turn_ = true;
    if (!self.stopping_) self.interrupt_.signal();
    self.await_turn();
  }

  static void on_pending(struct ev_loop* loop) {
    AsyncLoop& self = of(loop);
    if (!threads_loop) return self.invoke_in_foreground();
    if (!self.stopping_ && ev_pending_count(loop) > 0) {
      self.callbacks_due_ = self.wants_turn_ = true;
      sem_post(&self.interpreters_turn_);
      self.await_turn();
    }
    if (self.stopping_) ev_break(loop, EVBREAK_ALL);
  }

  // The stand-in for ev_reschedule.
  static ev_tstamp reschedule(ev_periodic* watcher, ev_tstamp now) noexcept {
    if (!threads_loop) return next_time(watcher, now);
    AsyncLoop& self = *threads_loop;
    if (!self.stopping_) {
      self.just_parked_ = watcher;
      sem_post(&self.interpreters_turn_);
      self.await_turn();
    }
    return kParked;
  }

  static inline AsyncLoop* first_ = nullptr;

  SV* const self_;  // owns this
  struct ev_loop* const loop_;
  const Interrupt interrupt_;
  AsyncLoop* next_;
  ev_async wakeup_{};
  pthread_t thread_{};

  // The interpreter's alone.
  bool has_thread_ = false;
  bool in_callbacks_ = false;
  bool had_events_ = false;
  UV holds_ = 0;
  UV explicit_holds_ = 0;
  UV max_foreground_loops_ = 0;

  // Shared.
  sem_t threads_turn_{};
  sem_t interpreters_turn_{};
  bool callbacks_due_ = false;
  ev_periodic* just_parked_ = nullptr;
  std::atomic<bool> wants_turn_ = false;
  std::atomic<bool> stopping_ = false;
};

AsyncLoop& loop_of(Arguments arguments) {
  return binding::Attachment<AsyncLoop>::of(arguments[0], kPackage);
}

UV count_argument(SV* argument, const char* what) {
  const std::optional<NV> number = binding::number_of(argument);
  if (!number || *number < 0 || *number > U32_MAX) {
    croak("%s: %s must be a number from 0 to 2**32 - 1", kPackage, what);
  }
  return *number;
}

// Async::Interrupt->new(@options, c_cb => [on_interrupt, self]), and its signal_func.
Interrupt new_interrupt(Arguments options, SV* self) {
  if (options.count % 2 != 0) croak("%s: the interrupt options must come in pairs", kPackage);
  AV* callback = newAV();
  av_push(callback, newSViv(PTR2IV(AsyncLoop::on_interrupt)));
  av_push(callback, newSViv(PTR2IV(self)));

  dSP;
  PUSHMARK(SP);
  mXPUSHs(newSVpvs("Async::Interrupt"));
  for (I32 i = 0; i < options.count; ++i) XPUSHs(options[i]);
  mXPUSHs(newSVpvs("c_cb"));
  mXPUSHs(newRV_noinc(MUTABLE_SV(callback)));
  PUTBACK;
  call_method("new", G_SCALAR);
  SPAGAIN;
  SV* object = TOPs;

  PUSHMARK(SP - 1);
  call_method("signal_func", G_LIST);
  SPAGAIN;
  void* argument = INT2PTR(void*, POPi);
  const auto function = INT2PTR(decltype(Interrupt::signal_function), POPi);
  PUTBACK;
  return {SvRV(object), function, argument};
}

struct ev_loop* new_ev_loop(unsigned flags) {
  struct ev_loop* loop = ev_loop_new(flags);
  if (!loop) croak("%s: cannot create a loop with the flags %#x", kPackage, flags);

  // libev aborts the process if no descriptor is left for the wake-up watcher.
  const int spare = eventfd(0, 0);
  if (spare < 0) {
    const int error = errno;
    ev_loop_destroy(loop);
    croak("%s: cannot create a loop: %s", kPackage, std::strerror(error));
  }
  close(spare);
  return loop;
}

SV* create(Arguments arguments) {
  HV* package = binding::class_of(arguments[0]);
  SV* flags_argument = arguments.count > 1 ? binding::snapshot(arguments[1]) : &PL_sv_undef;
  const unsigned flags = SvOK(flags_argument) ? count_argument(flags_argument, "the flags") : 0;

  // To EV, a loop is a blessed integer that holds its address.
  SV* self = newSViv(0);
  SV* object = sv_2mortal(newRV_noinc(self));
  const Interrupt interrupt =
      new_interrupt({arguments.base + 2, std::max<I32>(arguments.count - 2, 0)}, self);
  struct ev_loop* loop = new_ev_loop(flags);
  sv_setiv(self, PTR2IV(loop));
  sv_bless(object, package);
  AsyncLoop& async_loop = binding::Attachment<AsyncLoop>::attach(self, self, loop, interrupt);
  SvREADONLY_on(self);
  async_loop.notify();
  return object;
}

template <void (AsyncLoop::*method)()>
SV* call(Arguments arguments) {
  (loop_of(arguments).*method)();
  return nullptr;
}

SV* scope_lock(Arguments arguments) {
  AsyncLoop& loop = loop_of(arguments);
  sv_2mortal(newRV(loop.self()));
  LEAVE;  // the scope that the interpreter puts around every call of a compiled function
  loop.hold_for_scope();
  ENTER;
  return nullptr;
}

SV* interrupt(Arguments arguments) { return sv_2mortal(newRV(loop_of(arguments).interrupt())); }

SV* set_max_foreground_loops(Arguments arguments) {
  loop_of(arguments).set_max_foreground_loops(count_argument(arguments[1], "the count"));
  return nullptr;
}

// EV's methods that can start a periodic watcher. Each leaves it at the base of its stack frame.
constexpr const char* kStarters[] = {"EV::Loop::periodic", "EV::Periodic::start",
                                     "EV::Periodic::again", "EV::Periodic::set"};

// Has each of them pass its watcher to adopt() before the thread can get a turn.
template <size_t i = 0>
void wrap_starters() {
  static XSUBADDR_t original = nullptr;
  CV* method = get_cv(kStarters[i], 0);
  if (!original && method && CvISXSUB(method)) {
    original = std::exchange(CvXSUB(method), [](CV* cv) {
      const I32 ax = TOPMARK + 1;
      if (&ST(0) <= PL_stack_sp) ST(0) = binding::snapshot(ST(0));  // Perl code may reassign it
      original(cv);
      AsyncLoop::adopt(periodic_of(SvRV(ST(0))));
    });
  }
  if constexpr (i + 1 < std::size(kStarters)) wrap_starters<i + 1>();
}

constexpr binding::Function kFunctions[] = {
    {"new", nullptr, "class, flags = 0, ...", 1, I32_MAX, create},
    {"lock", nullptr, "self", 1, 1, call<&AsyncLoop::lock>},
    {"unlock", nullptr, "self", 1, 1, call<&AsyncLoop::unlock>},
    {"scope_lock", nullptr, "self", 1, 1, scope_lock},
    {"notify", nullptr, "self", 1, 1, call<&AsyncLoop::notify>},
    {"interrupt", nullptr, "self", 1, 1, interrupt},
    {"set_max_foreground_loops", nullptr, "self, count", 2, 2, set_max_foreground_loops},
};

}  // namespace

XS_EXTERNAL(boot_EV__Loop__Async) {
  const I32 ax = XS_BOTHVERSION_SETXSUBFN_POPMARK_BOOTCHECK;
  I_EV_API(kPackage);
  binding::define(kPackage, kFunctions);
  CvNODEBUG_on(get_cv("EV::Loop::Async::scope_lock", 0));  // or the debugger would be its caller
  wrap_starters();
  PL_threadhook = AsyncLoop::stop_all;
  pthread_atfork(nullptr, nullptr, AsyncLoop::after_fork_in_child);
  Perl_xs_boot_epilog(ax);
}
