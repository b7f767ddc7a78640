// A name server of the case's own network (lib/namespace.mjs) on UDP port
// 53 of an address there, as a house's router is: it holds every question
// unanswered (a router still starting after a power cut) until the case
// lets it answer, then answers an A question for one of its names with its
// address and any other with "no such name".

import dgram from 'node:dgram';

const kTypeA = 1;

// The name asked for in a DNS message, in small letters; where its question
// ends.
function question(message) {
  const labels = [];
  let at = 12;
  while (at < message.length && message[at] !== 0) {
    labels.push(message.subarray(at + 1, at + 1 + message[at]).toString('latin1'));
    at += 1 + message[at];
  }
  return { name: labels.join('.').toLowerCase(), type: message.readUInt16BE(at + 1), end: at + 5 };
}

function answer(message, names) {
  const { name, type, end } = question(message);
  const address = type === kTypeA ? names[name] : undefined;
  const head = Buffer.from(message.subarray(0, end));
  head.writeUInt16BE(address ? 0x8180 : 0x8183, 2);  // a response; recursion; no error, or no such name
  head.writeUInt16BE(1, 4);
  head.writeUInt16BE(address ? 1 : 0, 6);
  head.writeUInt32BE(0, 8);
  if (!address) return head;
  const record = Buffer.alloc(16);
  record.writeUInt16BE(0xC00C, 0);  // the name of the question
  record.writeUInt16BE(kTypeA, 2);
  record.writeUInt16BE(1, 4);  // the Internet class
  record.writeUInt32BE(60, 6);
  record.writeUInt16BE(4, 10);
  address.split('.').forEach((byte, i) => record.writeUInt8(Number(byte), 12 + i));
  return Buffer.concat([head, record]);
}

// Listens on `address`:53; `names` maps each name it knows to an IPv4
// address. Resolves once it listens.
export async function startNameServer(address, names) {
  const socket = dgram.createSocket('udp4');
  const held = [];
  const asked = [];
  let answering = false;
  socket.on('message', (message, from) => {
    asked.push(question(message).name);
    if (answering) socket.send(answer(message, names), from.port, from.address);
    else held.push([message, from]);
  });
  await new Promise((resolve, reject) => {
    socket.once('error', reject);
    socket.bind(53, address, resolve);
  });
  return {
    // The names asked for so far.
    asked: () => [...asked],
    // Answers what it holds, and every question from now on.
    answer() {
      answering = true;
      for (const [message, from] of held.splice(0)) socket.send(answer(message, names), from.port, from.address);
    },
    close: () => new Promise((resolve) => socket.close(resolve)),
  };
}
