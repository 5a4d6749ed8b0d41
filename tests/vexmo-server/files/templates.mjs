// The three empty office documents of the "zelvo" skin that new documents start from: a text
// document, a spreadsheet and a presentation, each the smallest valid Office Open XML package.
import { zip } from './zip.mjs'

const XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
const PKG = 'http://schemas.openxmlformats.org/package/2006'
const DOC = 'http://schemas.openxmlformats.org/officeDocument/2006'
const MAIN = 'http://schemas.openxmlformats.org'

function types(defaults, overrides) {
  return (
    `${XML}<Types xmlns="${PKG}/content-types">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    defaults +
    overrides
      .map(([part, type]) => `<Override PartName="${part}" ContentType="${type}"/>`)
      .join('') +
    '</Types>'
  )
}

function rels(list) {
  return (
    `${XML}<Relationships xmlns="${PKG}/relationships">` +
    list
      .map(
        ([id, type, to]) =>
          `<Relationship Id="${id}" Type="${DOC}/relationships/${type}" Target="${to}"/>`,
      )
      .join('') +
    '</Relationships>'
  )
}

const OFFICE = 'application/vnd.openxmlformats-officedocument'

function text() {
  return zip([
    [
      '[Content_Types].xml',
      types('', [['/word/document.xml', `${OFFICE}.wordprocessingml.document.main+xml`]]),
    ],
    ['_rels/.rels', rels([['rId1', 'officeDocument', 'word/document.xml']])],
    [
      'word/document.xml',
      `${XML}<w:document xmlns:w="${MAIN}/wordprocessingml/2006/main"><w:body><w:p/>` +
        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>',
    ],
  ])
}

function spreadsheet() {
  const ns = `xmlns="${MAIN}/spreadsheetml/2006/main"`
  return zip([
    [
      '[Content_Types].xml',
      types('', [
        ['/xl/workbook.xml', `${OFFICE}.spreadsheetml.sheet.main+xml`],
        ['/xl/worksheets/sheet1.xml', `${OFFICE}.spreadsheetml.worksheet+xml`],
      ]),
    ],
    ['_rels/.rels', rels([['rId1', 'officeDocument', 'xl/workbook.xml']])],
    [
      'xl/workbook.xml',
      `${XML}<workbook ${ns} xmlns:r="${DOC}/relationships"><sheets>` +
        '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
    ],
    ['xl/_rels/workbook.xml.rels', rels([['rId1', 'worksheet', 'worksheets/sheet1.xml']])],
    ['xl/worksheets/sheet1.xml', `${XML}<worksheet ${ns}><sheetData/></worksheet>`],
  ])
}

function presentation() {
  const ns = `xmlns:a="${MAIN}/drawingml/2006/main" xmlns:r="${DOC}/relationships" xmlns:p="${MAIN}/presentationml/2006/main"`
  const tree =
    '<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>' +
    '<p:grpSpPr/></p:spTree></p:cSld>'
  const scheme = (name, colours) =>
    `<a:clrScheme name="${name}">` +
    [
      'dk1',
      'lt1',
      'dk2',
      'lt2',
      'accent1',
      'accent2',
      'accent3',
      'accent4',
      'accent5',
      'accent6',
      'hlink',
      'folHlink',
    ]
      .map((k, i) => `<a:${k}><a:srgbClr val="${colours[i]}"/></a:${k}>`)
      .join('') +
    '</a:clrScheme>'
  const fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
  const line = `<a:ln w="9525">${fill}</a:ln>`
  const theme =
    `${XML}<a:theme xmlns:a="${MAIN}/drawingml/2006/main" name="Office"><a:themeElements>` +
    scheme('Office', [
      '000000',
      'FFFFFF',
      '44546A',
      'E7E6E6',
      '4472C4',
      'ED7D31',
      'A5A5A5',
      'FFC000',
      '5B9BD5',
      '70AD47',
      '0563C1',
      '954F72',
    ]) +
    '<a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>' +
    '<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>' +
    `<a:fmtScheme name="Office"><a:fillStyleLst>${fill}${fill}${fill}</a:fillStyleLst>` +
    `<a:lnStyleLst>${line}${line}${line}</a:lnStyleLst>` +
    '<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>' +
    '<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>' +
    `<a:bgFillStyleLst>${fill}${fill}${fill}</a:bgFillStyleLst></a:fmtScheme>` +
    '</a:themeElements></a:theme>'
  const map =
    '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" ' +
    'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
  return zip([
    [
      '[Content_Types].xml',
      types('', [
        ['/ppt/presentation.xml', `${OFFICE}.presentationml.presentation.main+xml`],
        ['/ppt/slideMasters/slideMaster1.xml', `${OFFICE}.presentationml.slideMaster+xml`],
        ['/ppt/slideLayouts/slideLayout1.xml', `${OFFICE}.presentationml.slideLayout+xml`],
        ['/ppt/slides/slide1.xml', `${OFFICE}.presentationml.slide+xml`],
        ['/ppt/theme/theme1.xml', `${OFFICE}.theme+xml`],
      ]),
    ],
    ['_rels/.rels', rels([['rId1', 'officeDocument', 'ppt/presentation.xml']])],
    [
      'ppt/presentation.xml',
      `${XML}<p:presentation ${ns}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>` +
        '<p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>' +
        '<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>',
    ],
    [
      'ppt/_rels/presentation.xml.rels',
      rels([
        ['rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'],
        ['rId2', 'slide', 'slides/slide1.xml'],
        ['rId3', 'theme', 'theme/theme1.xml'],
      ]),
    ],
    [
      'ppt/slideMasters/slideMaster1.xml',
      `${XML}<p:sldMaster ${ns}>${tree}${map}` +
        '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>',
    ],
    [
      'ppt/slideMasters/_rels/slideMaster1.xml.rels',
      rels([
        ['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'],
        ['rId2', 'theme', '../theme/theme1.xml'],
      ]),
    ],
    [
      'ppt/slideLayouts/slideLayout1.xml',
      `${XML}<p:sldLayout ${ns} type="blank">${tree}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>`,
    ],
    [
      'ppt/slideLayouts/_rels/slideLayout1.xml.rels',
      rels([['rId1', 'slideMaster', '../slideMasters/slideMaster1.xml']]),
    ],
    [
      'ppt/slides/slide1.xml',
      `${XML}<p:sld ${ns}>${tree}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>`,
    ],
    [
      'ppt/slides/_rels/slide1.xml.rels',
      rels([['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml']]),
    ],
    ['ppt/theme/theme1.xml', theme],
  ])
}

/** Template name → bytes. */
export const TEMPLATES = new Map([
  ['documenttemplate_text.docx', text()],
  ['documenttemplate_spreadsheet.xlsx', spreadsheet()],
  ['documenttemplate_presentation.pptx', presentation()],
])
