// Waiting in the browser cases: a pause, and a check repeated until it holds.

export async function sleep(ms) {
  await new Promise((resolve) => setTimeout(resolve, ms));
}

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
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${timeoutMs} ms (last: ${last})`);
    await sleep(intervalMs);
  }
}
