// The 8259 as the machine runs it and the interrupt thread.
//
// The interrupt thread sleeps until a request can be delivered (or, in real
// time, until the next timer tick is due), then takes the gate as a CPU
// takes an interrupt only while its flag is set, chooses what to deliver
// (the timer first, as IRQ 0 has the highest priority, then the 8259's
// choice), calls the vector with the gate held and releases the gate.  A
// request raised while the gate is held waits for enable() simply because
// the interrupt thread waits for the gate.
#include <chrono>

#include "pc/machine_impl.h"

namespace pc {

namespace {

constexpr int kUserTickVector = 0x1C;
constexpr int kIrqVectorBase = 0x08;

// Tick k of the BIOS timer: 65536 periods of the 1193182 Hz timer clock each.
// Reckoned from the start every time, so the schedule never drifts.
SteadyClock::time_point tick_time(SteadyClock::time_point start, uint64_t k) {
  const auto ns = static_cast<int64_t>(static_cast<unsigned __int128>(k) * 65'536'000'000'000u / 1'193'182u);
  return start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::nanoseconds(ns));
}

}  // namespace

bool Machine::Impl::tick_unhooked() const { return vectors[kUserTickVector].load() == &iret; }

bool Machine::Impl::deliverable() const { return timer_latched || ticks_started < ticks_asked || pic.next() >= 0; }

void Machine::Impl::bump_events(bool input) {
  events.fetch_add(1);
  event_cv.notify_all();
  if (input) {
    ++inputs;
    input_cv.notify_all();
  }
}

void Machine::Impl::run_interrupts() {
  const std::thread::id me = std::this_thread::get_id();
  interrupt_thread_id.store(me);
  std::unique_lock<std::mutex> lk(mtx);
  uint64_t tick_index = 1;
  for (;;) {
    if (options.real_time) {
      const SteadyClock::time_point due = tick_time(start, tick_index);
      if (tick_unhooked()) {
        // A tick that would only run iret changes nothing the program can
        // see, so nobody wakes for it (an idle program costs nothing): the
        // thread sleeps until a request comes or a handler is set, and the
        // schedule goes on from the tick after that.
        while (!stop && !deliverable() && tick_unhooked()) work_cv.wait(lk);
        const SteadyClock::time_point now = SteadyClock::now();
        while (tick_time(start, tick_index) <= now) ++tick_index;
      } else {
        while (!stop && !deliverable() && !tick_unhooked() && SteadyClock::now() < due) work_cv.wait_until(lk, due);
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= due && !tick_unhooked()) {
          // IRQ 0 latches one request: ticks that fell due while the gate
          // was held longer than a tick are lost, as on the PC.
          timer_latched = true;
          while (tick_time(start, tick_index) <= now) ++tick_index;
        }
      }
    } else {
      work_cv.wait(lk, [this] { return stop || deliverable(); });
    }
    if (stop) break;
    if (!deliverable()) continue;

    ++busy;
    lk.unlock();
    gate.lock();
    gate_owner.store(me);
    lk.lock();
    if (stop) {
      gate_owner.store(std::thread::id{});
      gate.unlock();
      --busy;
      break;
    }
    Isr handler = nullptr;
    int line = -1;
    bool asked_tick = false;
    if (timer_latched) {
      timer_latched = false;
      line = 0;
      handler = vectors[kUserTickVector].load();
    } else if (ticks_started < ticks_asked) {
      ++ticks_started;
      asked_tick = true;
      line = 0;
      handler = vectors[kUserTickVector].load();
    } else {
      line = pic.next();
      if (line >= 0) {
        pic.acknowledge(line);
        handler = vectors[static_cast<size_t>(kIrqVectorBase + line)].load();
      }
    }
    lk.unlock();
    if (handler) handler();
    lk.lock();
    gate_owner.store(std::thread::id{});
    gate.unlock();
    if (line >= 0) ++delivered[static_cast<size_t>(line)];
    if (asked_tick) ++ticks_done;
    --busy;
    bump_events();
  }
  event_cv.notify_all();
}

void Machine::raise_irq(int irq) {
  if (irq < 0 || irq > 7) return;
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->pic.request(irq);
  if (impl_->pic.next() >= 0) impl_->work_cv.notify_all();
}

void Machine::latch_irq(int irq) {
  if (irq < 0 || irq > 7) return;
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->pic.request(irq);
}

void Machine::deliver_pending(bool notify) {
  Impl &m = *impl_;
  // Interrupts disabled on this thread, or the gate taken elsewhere (the
  // main flow's critical stretch, a handler): the interrupt thread delivers
  // once the gate is free, as it does for raise_irq().
  if (m.holds_gate() || !m.gate.try_lock()) {
    std::lock_guard<std::mutex> lk(m.mtx);
    if (m.deliverable()) m.work_cv.notify_all();
    return;
  }
  m.gate_owner.store(std::this_thread::get_id());
  std::unique_lock<std::mutex> lk(m.mtx);
  int line = -1;
  Isr handler = nullptr;
  if (!m.stop && !m.timer_latched && m.ticks_started >= m.ticks_asked) {
    line = m.pic.next();
    if (line >= 0) {
      m.pic.acknowledge(line);
      handler = m.vectors[static_cast<size_t>(kIrqVectorBase + line)].load();
      ++m.busy;
    }
  }
  if (line >= 0) {
    lk.unlock();
    Impl::delivering_here = true;
    if (handler) handler();
    Impl::delivering_here = false;
    lk.lock();
  }
  m.gate_owner.store(std::thread::id{});
  m.gate.unlock();
  if (line >= 0) {
    ++m.delivered[static_cast<size_t>(line)];
    --m.busy;
    if (notify)
      m.bump_events();
    else
      m.events.fetch_add(1);  // the device calls notify_events() after its pass
  }
  if (m.deliverable()) m.work_cv.notify_all();
}

// The events were counted under the lock already; taking it once more
// orders this call after a waiter's look at the count, and the waiter is
// woken with the lock free, so it need not wait for it again at once.
void Machine::notify_events() {
  { std::lock_guard<std::mutex> lk(impl_->mtx); }
  impl_->event_cv.notify_all();
}

void Machine::clear_irq(int irq) {
  std::lock_guard<std::mutex> lk(impl_->mtx);
  impl_->pic.cancel(irq);
}

uint8_t Machine::pic_mask() const {
  std::lock_guard<std::mutex> lk(impl_->mtx);
  return impl_->pic.mask();
}

uint8_t Machine::pic_requests() const {
  std::lock_guard<std::mutex> lk(impl_->mtx);
  return impl_->pic.requests();
}

uint8_t Machine::pic_in_service() const {
  std::lock_guard<std::mutex> lk(impl_->mtx);
  return impl_->pic.in_service();
}

void Machine::tick() {
  std::unique_lock<std::mutex> lk(impl_->mtx);
  const uint64_t mine = ++impl_->ticks_asked;
  impl_->work_cv.notify_all();
  if (impl_->holds_gate()) return;  // runs after enable()
  impl_->event_cv.wait(lk, [&] { return impl_->ticks_done >= mine || impl_->stop; });
}

void Machine::settle() {
  if (impl_->holds_gate()) return;
  std::unique_lock<std::mutex> lk(impl_->mtx);
  impl_->event_cv.wait(lk, [&] { return impl_->stop || (!impl_->busy && !impl_->deliverable()); });
}

uint64_t Machine::delivered(int irq) const {
  if (irq < 0 || irq > 7) return 0;
  std::lock_guard<std::mutex> lk(impl_->mtx);
  return impl_->delivered[static_cast<size_t>(irq)];
}

uint64_t Machine::events() const { return impl_->events.load(); }

}  // namespace pc
