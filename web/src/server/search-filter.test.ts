import { describe, expect, it } from "vitest";
import { containsAnyFilter } from "./search-filter";

describe("search filter", () => {
  it.each([
    ["report", 'file_name.ilike."*report*",reason.ilike."*report*"'],
    ["50%_off", 'file_name.ilike."*50\\\\%\\\\_off*",reason.ilike."*50\\\\%\\\\_off*"'],
    ['a,b) "c"', 'file_name.ilike."*a,b) \\"c\\"*",reason.ilike."*a,b) \\"c\\"*"'],
    ["x*y", 'file_name.ilike."*x_y*",reason.ilike."*x_y*"'],
    ["C:\\tmp", 'file_name.ilike."*C:\\\\\\\\tmp*",reason.ilike."*C:\\\\\\\\tmp*"'],
  ])("matches %j literally in every column", (text, expected) => {
    expect(containsAnyFilter(["file_name", "reason"], text)).toBe(expected);
  });
});
