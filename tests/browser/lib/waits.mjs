// Waiting in the browser cases: a pause, a check repeated until it holds,
// and a check repeated while a period lasts.

export async function sleep(ms) {
  await new Promise((resolve) => setTimeout(resolve, ms));
}

// `what` of `until` and `throughout`: a text, or a function that gives one
// when the check failed (to show what the case saw by then).
const named = (what) => (typeof what === 'function' ? what() : what);

// Runs `check` every `intervalMs` until it answers a truthy value, which it
// returns; throws, naming `what` and the last answer or error, after
// `timeoutMs`.
export async function until(what, check, timeoutMs = 15000, intervalMs = 200) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`${named(what)} did not happen within ${timeoutMs} ms (last: ${last})`);
    await sleep(intervalMs);
  }
}

// Runs `holds` at once and every `intervalMs` until `periodMs` has passed
// (a last time at its end): each answer must be truthy. Throws at the first
// that is not, naming `what` and the answer; an error `holds` throws (a
// failed assertion) goes on as it is.
export async function throughout(what, holds, periodMs, intervalMs = 200) {
  const started = Date.now();
  const end = started + periodMs;
  for (;;) {
    const answer = await holds();
    if (!answer) throw new Error(`${named(what)} did not hold throughout ${periodMs} ms: at ${Date.now() - started} ms it answered ${answer}`);
    const now = Date.now();
    if (now >= end) return;
    await sleep(Math.min(intervalMs, end - now));
  }
}
