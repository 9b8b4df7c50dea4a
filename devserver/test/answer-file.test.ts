import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileBlock } from '../../resources/server/src/shared/answer-file.js';

test('only one JSON object within the page\'s length limit is a file description', () => {
  const cases: [string | null, unknown][] = [
    ['{"type": "docx", "title": "Plan"}\n', { type: 'docx', title: 'Plan' }],
    [null, null],
    ['{"type": "docx",', null],
    ['[{"type": "docx"}]', null],
    ['"docx"', null],
    ['null', null],
    [`{"title": "${'x'.repeat(9_999_987)}"}`, { title: 'x'.repeat(9_999_987) }],
    [`{"title": "${'x'.repeat(9_999_988)}"}`, null],
  ];
  for (const [block, expected] of cases) assert.deepEqual(readFileBlock(block), expected, block?.slice(0, 40));
});
