import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CodeFilter } from '../../resources/server/src/shared/code-filter.js';

const run = (pieces: string[]) => {
  const filter = new CodeFilter();
  const text = pieces.map((piece) => filter.push(piece)).join('') + filter.end();
  return { text, suppressed: filter.suppressed };
};

test('fenced code leaves a streamed answer wherever the pieces are cut', () => {
  const cases: [string, string, boolean][] = [
    ['Plain text\nwith `inline` code\n', 'Plain text\nwith `inline` code\n', false],
    ['Before\n```js\nlet x = 1;\n```\nAfter', 'Before\nAfter', true],
    ['Before\n   ~~~\nrm -rf /\n~~~\n``not a fence\n', 'Before\n``not a fence\n', true],
    ['    ```indented is text\n', '    ```indented is text\n', false],
    ['Open\n```\nnever closed', 'Open\n', true],
  ];
  for (const [answer, expected, suppressed] of cases) {
    assert.deepEqual(run([answer]), { text: expected, suppressed }, answer);
    for (let cut = 1; cut < answer.length; cut += 1) {
      assert.deepEqual(run([answer.slice(0, cut), answer.slice(cut)]), { text: expected, suppressed }, `${answer} cut at ${cut}`);
    }
  }
});
