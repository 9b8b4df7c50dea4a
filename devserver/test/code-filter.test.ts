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

test('a block with the kept info string leaves the text without counting as code, and its text is kept', () => {
  const cases: [string, string, string | null, boolean][] = [
    ['Summary.\n```cva-file\n{"a": 1}\n```\nAfter', 'Summary.\nAfter', '{"a": 1}\n', false],
    ['Summary.\n~~~ cva-file \n{"a": 1}\n~~~', 'Summary.\n', '{"a": 1}\n', false],
    ['Summary.\n```cva-file\n{"a": 1}\n', 'Summary.\n', null, false],
    ['```cva-file\n1\n```\n```cva-file\n2\n```\n```js\nx\n```\n', '', '1\n', true],
  ];
  for (const [answer, expected, kept, suppressed] of cases) {
    for (let cut = 0; cut < answer.length; cut += 1) {
      const filter = new CodeFilter('cva-file');
      const text = filter.push(answer.slice(0, cut)) + filter.push(answer.slice(cut)) + filter.end();
      assert.deepEqual({ text, kept: filter.kept, suppressed: filter.suppressed }, { text: expected, kept, suppressed }, `${answer} cut at ${cut}`);
    }
  }
  const plain = new CodeFilter();
  assert.equal(plain.push('Summary.\n```cva-file\n{}\n```\n') + plain.end(), 'Summary.\n');
  assert.deepEqual({ kept: plain.kept, suppressed: plain.suppressed }, { kept: null, suppressed: true });
});
