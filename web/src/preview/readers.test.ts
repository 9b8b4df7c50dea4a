import { describe, expect, it } from "vitest";
import { csvDelimiter, readCsv } from "./csv-reader";
import { columnLetters, pdfPageScale, rowsStatus, textPages } from "./paging";
import { decodeText, wholeCharacterPrefix } from "../lib/text-decode";
import { COLUMNS_CUT, ROWS_CUT } from "./texts";
import { uploadTypeOf } from "./upload-type";

const bytes = (...values: number[]) => new Uint8Array(values);
const utf8 = (text: string) => new TextEncoder().encode(text);

describe("upload types from file names", () => {
  it.each([
    ["report.pdf", "pdf"],
    ["Report.PDF. ", "pdf"],
    ["photo.JPEG", "jpg"],
    ["dir/notes.txt", "txt"],
    [".pdf", null],
    ["macro.docm", null],
    ["no-extension", null],
  ])("%j is %j", (name, type) => expect(uploadTypeOf(name)).toBe(type));
});

describe("text decoding", () => {
  it.each([
    ["UTF-16 LE with its mark", bytes(0xff, 0xfe, 0x41, 0x00, 0xac, 0x20), "A€"],
    ["UTF-16 BE with its mark", bytes(0xfe, 0xff, 0x00, 0x41, 0x20, 0xac), "A€"],
    ["UTF-8 with one leading mark removed", utf8("\uFEFF\uFEFFnaïve"), "\uFEFFnaïve"],
    ["Windows-1252 when UTF-8 does not fit", bytes(0x63, 0x61, 0x66, 0xe9), "café"],
  ])("reads %s", (_name, input, text) => expect(decodeText(input)).toBe(text));

  it.each([
    ["a UTF-8 sequence cut after its first byte", [...utf8("ab"), 0xe2, 0x82], 2],
    ["a whole UTF-8 sequence at the end", [...utf8("ab€")], 5],
    ["ASCII", [...utf8("abc")], 3],
    ["an odd UTF-16 length", [0xff, 0xfe, 0x41, 0x00, 0x42], 4],
    ["a UTF-16 high surrogate without its low half", [0xff, 0xfe, 0x41, 0x00, 0x3d, 0xd8], 4],
  ])("keeps whole characters of %s", (_name, input, length) =>
    expect(wholeCharacterPrefix(new Uint8Array(input)).length).toBe(length),
  );
});

describe("CSV reading", () => {
  it.each([
    ["a;b,c;d", ";"],
    ["a,b;c", ","],
    ['"x;y;z",a,b\n1;2;3;4', ","],
    ["a;b\n", ";"],
  ])("%j is split by %j", (text, delimiter) => expect(csvDelimiter(text)).toBe(delimiter));

  it("reads quoted fields, doubled quotes and every kind of line end", () => {
    const { sheet, warnings } = readCsv('name,note\r\n"Smith, J","said ""hi""\nthen left"\rlast,\n', "people");
    expect(sheet.rows.map((row) => row.map((cell) => cell.value))).toEqual([
      ["name", "note"],
      ["Smith, J", 'said "hi"\nthen left'],
      ["last", ""],
    ]);
    expect([sheet.name, sheet.columns, sheet.totalRows, warnings]).toEqual(["people", [14, 14], 3, []]);
  });

  it("keeps 1,000 rows and 200 columns, counts the rest and warns", () => {
    const wide = Array.from({ length: 205 }, (_, index) => `c${index}`).join(",");
    const text = [wide, ...Array.from({ length: 1_499 }, (_, index) => String(index))].join("\n");
    const { sheet, warnings } = readCsv(text, "big");
    expect([sheet.rows.length, sheet.totalRows, sheet.rows[0]!.length, sheet.rows[0]!.at(-1)!.value]).toEqual([1_000, 1_500, 200, "c199"]);
    expect(warnings).toEqual([ROWS_CUT, COLUMNS_CUT]);
  });
});

describe("pages of long content", () => {
  it("ends each text page after its last line end, within the page size", () => {
    expect(textPages("ab\ncd\nef", 7)).toEqual(["ab\ncd\n", "ef"]);
    expect(textPages("abcdefgh", 3)).toEqual(["abc", "def", "gh"]);
    expect(textPages("")).toEqual([]);
    expect(textPages("x".repeat(20_000) + "\ny").map((page) => page.length)).toEqual([20_000, 2]);
  });

  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "AA"],
    [701, "ZZ"],
    [702, "AAA"],
  ])("names column %i %s", (index, letters) => expect(columnLetters(index)).toBe(letters));

  it.each([
    [0, 5_000, 5_000, "Rows 1–100 of 5,000"],
    [9, 1_000, 5_000, "Rows 901–1,000 of 1,000 (the file has 5,000)"],
    [0, 42, 42, "Rows 1–42 of 42"],
  ])("page %i of %i kept rows (%i in the file) reads %j", (page, kept, total, status) =>
    expect(rowsStatus(page, kept, total)).toBe(status),
  );

  it.each([
    ["a narrow panel counts as 800 px", 400, 612, 1, 800 / 612],
    ["a wide panel on a dense screen", 1_000, 612, 2, 2_000 / 612],
    ["never wider than 4,096 pixels", 1_600, 612, 3, 4_096 / 612],
  ])("scales a page: %s", (_name, panel, page, ratio, scale) => expect(pdfPageScale(panel, page, ratio)).toBeCloseTo(scale, 10));
});
