import { useState } from "react";
import { IndexTabs } from "./IndexTabs";
import { Pager } from "./Pager";
import { columnLetters, rowsStatus, SHEET_PAGE_ROWS } from "./paging";
import type { Sheet } from "./preview-model";
import { EMPTY_SHEET, FORMULA_TITLE, NO_SHEETS } from "./texts";

export function SheetsView({ sheets }: { sheets: Sheet[] }) {
  const [index, setIndex] = useState(0);
  if (sheets.length === 0) return <p className="preview-notice">{NO_SHEETS}</p>;
  return (
    <div className="preview-sheets">
      <IndexTabs label="Sheets" idPrefix="preview-sheet" labels={sheets.map((sheet) => sheet.name)} selected={index} onSelect={setIndex}>
        <SheetGrid key={index} sheet={sheets[index]!} />
      </IndexTabs>
    </div>
  );
}

function SheetGrid({ sheet }: { sheet: Sheet }) {
  const [page, setPage] = useState(0);
  if (sheet.rows.length === 0) return <p className="preview-notice">{EMPTY_SHEET}</p>;
  const pages = Math.ceil(sheet.rows.length / SHEET_PAGE_ROWS);
  const first = page * SHEET_PAGE_ROWS;
  const rows = sheet.rows.slice(first, first + SHEET_PAGE_ROWS);
  return (
    <>
      <p className="preview-status">{rowsStatus(page, sheet.rows.length, sheet.totalRows)}</p>
      {pages > 1 && <Pager page={page} pages={pages} onPage={setPage} />}
      <div className="preview-grid-scroll">
        <table className="preview-grid">
          <thead>
            <tr>
              <th />
              {sheet.columns.map((width, column) => (
                <th key={column} scope="col" style={{ minWidth: `${width}ch` }}>
                  {columnLetters(column)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((cells, offset) => (
              <tr key={first + offset} className={first + offset < sheet.frozenRows ? "preview-frozen" : undefined}>
                <th scope="row">{first + offset + 1}</th>
                {sheet.columns.map((_, column) => {
                  const cell = cells[column];
                  return (
                    <td key={column} title={cell?.formula ? FORMULA_TITLE : undefined}>
                      {cell?.formula ?? cell?.value ?? ""}
                    </td>
                  );
                })}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </>
  );
}
