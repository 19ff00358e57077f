// Records the screen with QuilloryCapture as a desktop application would:
// spawn it, read its JSON lines, pause and resume it, stop it with SIGINT.
// Usage: node record.js [path/to/QuilloryCapture] [output.mp4]
const { spawn } = require('node:child_process');
const readline = require('node:readline');

const [program = 'QuilloryCapture', output = 'recording.mp4'] = process.argv.slice(2);
const recorder = spawn(program, ['--output', output, '--fps', '30']);

// Standard output: one JSON record per line (pointer, key, window bounds).
readline.createInterface({ input: recorder.stdout }).on('line', (line) => {
  const record = JSON.parse(line);
  console.log(JSON.stringify(record));
});
// Standard error: diagnostics; "Recording started" once the first frame is in.
readline.createInterface({ input: recorder.stderr }).on('line', (line) => {
  console.error(line);
  if (line !== 'Recording started') return;
  setTimeout(() => recorder.stdin.write('pause\n'), 2000); // cut from the file
  setTimeout(() => recorder.stdin.write('resume\n'), 3000);
  setTimeout(() => recorder.kill('SIGINT'), 4000); // finishes the file
});
// 0: the file is complete; 1: it did not start (the stderr line says why).
recorder.on('close', (status) => {
  console.error(`QuilloryCapture exited with status ${status}`);
  process.exitCode = status;
});
