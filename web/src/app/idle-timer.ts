// The user's activity that restarts the idle countdown, listened to passively on the window.
const ACTIVITY_EVENTS = ["pointerdown", "pointermove", "keydown", "wheel", "touchstart"] as const;

export interface IdleTimer {
  /** Starts counting `minutes` of inactivity; `onIdle` runs once when they pass. */
  start(minutes: number, onIdle: () => void): void;
  stop(): void;
  /**
   * Holds the timer for work that must not be interrupted (an upload, a long export): it does not run while
   * any hold is taken. The returned function releases this hold; the countdown then starts afresh.
   */
  hold(): () => void;
}

export function createIdleTimer(target: Window): IdleTimer {
  let timeoutMs = 0;
  let onIdle: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let holds = 0;

  const restart = () => {
    clearTimeout(timer);
    timer = undefined;
    if (onIdle && holds === 0) timer = setTimeout(fire, timeoutMs);
  };
  const fire = () => {
    const run = onIdle;
    stop();
    run?.();
  };
  const stop = () => {
    clearTimeout(timer);
    timer = undefined;
    if (onIdle) for (const type of ACTIVITY_EVENTS) target.removeEventListener(type, restart);
    onIdle = null;
  };

  return {
    start(minutes, idle) {
      stop();
      timeoutMs = minutes * 60_000;
      onIdle = idle;
      for (const type of ACTIVITY_EVENTS) target.addEventListener(type, restart, { passive: true });
      restart();
    },
    stop,
    hold() {
      holds++;
      restart();
      let released = false;
      return () => {
        if (released) return;
        released = true;
        holds--;
        restart();
      };
    },
  };
}
