// Writes shared/pinyin_level2_table.cpp: the initial letter of the
// Mandarin reading of each second-level character of GB2312 (areas 56 to 87,
// 94 positions each, in code order). The first-level characters are sorted by
// reading in the code page, so ranges suffice for them; the second level is
// sorted by radical and needs one letter per character.
//
// Two independent readings are compared for every character: ICU's (Unihan's
// most common Mandarin reading, printed by tools/icu_pinyin_letters.cpp) and
// the first reading of the dictionary in the npm package "pinyin". Where they
// agree, that letter is taken. Where they differ, the letter must come from
// the hand-reviewed list below, which names the reading chosen and why; a
// disagreement nobody has reviewed, or a review that no longer matches a
// disagreement, stops the generator. The 41 radical characters that have no
// reading of their own get "[".
//
// Run from the repository root:
//   npm install --prefix tools
//   g++ -std=c++20 -O2 tools/icu_pinyin_letters.cpp \
//       $(pkg-config --cflags --libs icu-uc icu-i18n) -o /tmp/icu_pinyin_letters
//   /tmp/icu_pinyin_letters > /tmp/icu_pinyin_letters.txt
//   node tools/gen_pinyin_level2_table.mjs /tmp/icu_pinyin_letters.txt \
//       > shared/pinyin_level2_table.cpp

import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const pinyinModule = require('pinyin');
const pinyin = pinyinModule.default || pinyinModule;

const Radicals = '丨丿丶匚刂冂亻勹亠冫冖讠卩阝廴凵艹廾扌囗彳彡犭夂饣忄丬氵宀辶彐屮纟攵灬礻肀钅疒衤虍';

// Every character on which ICU and the dictionary disagree: the reading that
// an office would type the initial of (the everyday word it appears in).
const Reviewed = {
    '丌': ['J', 'jī; qí only as an old form of 其'],
    '剡': ['Y', 'yǎn (to sharpen); shàn only in the place name 剡溪'],
    '仡': ['G', 'gē in 仡佬族, its everyday use'],
    '伽': ['J', 'jiā in 瑜伽, the everyday word'],
    '俟': ['S', 'sì (to wait); qí only in the surname 万俟'],
    '隗': ['K', 'Kuí, the surname'],
    '郇': ['X', 'Xún, the old state and surname'],
    '坻': ['D', 'dǐ in 宝坻'],
    '埏': ['S', 'shān (to knead clay), the first reading'],
    '芎': ['X', 'xiōng in 川芎; ICU gives qióng'],
    '芘': ['B', 'bì, the chemical name'],
    '苕': ['T', 'tiáo in 苕子; sháo is dialect'],
    '荑': ['T', 'tí (young shoot), the first reading'],
    '茈': ['Z', 'zǐ in 茈草'],
    '荨': ['Q', 'qián in 荨麻, the first reading'],
    '菹': ['Z', 'zū; ICU gives jù'],
    '葚': ['S', 'shèn in 桑葚; rèn is the colloquial 葚儿'],
    '揲': ['S', 'shé in 揲蓍, the first reading'],
    '叨': ['D', 'dāo in 叨叨, the everyday word'],
    '吡': ['B', 'bǐ in 吡啶'],
    '呙': ['G', 'Guō, the surname'],
    '呷': ['X', 'xiā (to sip)'],
    '呲': ['C', 'cī in 呲牙'],
    '哕': ['Y', 'yuě (to retch)'],
    '嗒': ['D', 'dā, the sound word'],
    '嗄': ['S', 'shà (hoarse), the first reading'],
    '嗌': ['Y', 'yì (throat), the first reading'],
    '嘬': ['Z', 'zuō (to suck)'],
    '峒': ['D', 'dòng, the first reading; tóng only in 崆峒'],
    '彷': ['P', 'páng in 彷徨'],
    '犴': ['A', 'àn in 狴犴, the first reading'],
    '饧': ['X', 'xíng (malt sugar)'],
    '阚': ['K', 'Kàn, the surname'],
    '浍': ['K', 'kuài (ditch), the first reading'],
    '湫': ['Q', 'qiū (pool), the first reading'],
    '溱': ['Z', 'Zhēn, the river, the first reading'],
    '骀': ['D', 'dài in 骀荡, the first reading'],
    '骠': ['B', 'biāo in 黄骠马, the first reading'],
    '纥': ['H', 'hé in 回纥, the everyday use'],
    '玟': ['W', 'wén, as read in personal names'],
    '杓': ['S', 'sháo (ladle), the first reading'],
    '枸': ['G', 'gǒu in 枸杞, the everyday word'],
    '柁': ['T', 'tuó (roof beam), the first reading'],
    '楱': ['C', 'còu'],
    '椹': ['S', 'shèn in 桑椹, the everyday word'],
    '晟': ['S', 'shèng, the first reading'],
    '腌': ['Y', 'yān in 腌肉, the everyday word'],
    '欹': ['Q', 'qī (to lean)'],
    '歙': ['S', 'Shè in 歙县, the everyday use'],
    '焯': ['C', 'chāo (to blanch), the everyday word'],
    '沓': ['T', 'tà in 杂沓, the first reading'],
    '砉': ['H', 'huā, the sound word, the first reading'],
    '硌': ['G', 'gè in 硌牙'],
    '碡': ['Z', 'zhóu in 碌碡; ICU gives dú'],
    '眭': ['S', 'Suī, the surname'],
    '睢': ['S', 'suī in 睢县'],
    '睥': ['P', 'pì in 睥睨'],
    '钭': ['T', 'tǒu, the first reading'],
    '铤': ['T', 'tǐng in 铤而走险'],
    '镡': ['X', 'xín, the first reading'],
    '鹄': ['H', 'hú in 鸿鹄, the first reading'],
    '窨': ['Y', 'yìn in 地窨子, the first reading'],
    '袷': ['J', 'jiá (lined garment), the first reading'],
    '褚': ['C', 'Chǔ, the surname'],
    '裼': ['X', 'xī in 袒裼, the first reading'],
    '蚵': ['K', 'kē in 蚵蚾; ICU gives hé'],
    '蛸': ['X', 'xiāo in 螵蛸'],
    '箢': ['Y', 'yuān in 箢箕'],
    '趄': ['Q', 'qiè in 趔趄'],
    '豉': ['C', 'chǐ in 豆豉; ICU gives shì'],
    '酢': ['Z', 'zuò in 酬酢'],
    '蹒': ['P', 'pán in 蹒跚; ICU gives mán'],
    '龈': ['Y', 'yín in 牙龈'],
};

function fail(message) {
    process.stderr.write(message + '\n');
    process.exit(1);
}

const icuFile = process.argv[2];
if (!icuFile)
    fail('usage: node tools/gen_pinyin_level2_table.mjs ICU_LETTERS_FILE > shared/pinyin_level2_table.cpp');
const icuLetters = fs.readFileSync(icuFile, 'utf8').trim();
if (icuLetters.length !== 32 * 94)
    fail(`${icuFile}: ${icuLetters.length} letters, expected ${32 * 94}`);

const gbk = new TextDecoder('gbk');
const used = new Set();
const unreviewed = [];
let letters = '';
for (let area = 56; area <= 87; ++area) {
    for (let position = 1; position <= 94; ++position) {
        const character = gbk.decode(Uint8Array.from([0xa0 + area, 0xa0 + position]));
        const icu = icuLetters[letters.length];
        if (Radicals.includes(character)) {
            if (icu !== '[')
                fail(`${area}-${position} ${character}: ICU gives ${icu} to a radical`);
            letters += '[';
            continue;
        }
        const readings = pinyin(character, { style: pinyin.STYLE_NORMAL, heteronym: true })[0];
        const dictionary = (readings[0] || '').charAt(0).toUpperCase();
        const review = Reviewed[character];
        if (review)
            used.add(character);
        if (dictionary === icu && !review) {
            letters += icu;
            continue;
        }
        if (!review) {
            unreviewed.push(`${area}-${position} ${character}: ICU ${icu}, dictionary ${readings.join(',')}`);
            letters += icu;
            continue;
        }
        if (dictionary === icu)
            fail(`${character}: reviewed, but both readings now give ${icu}; drop the review`);
        letters += review[0];
    }
}
for (const character of Object.keys(Reviewed))
    if (!used.has(character))
        fail(`${character}: reviewed, but it is not a second-level character`);
if (unreviewed.length)
    fail(`readings that disagree and have no review:\n${unreviewed.join('\n')}`);
const changed = [...letters].filter((letter, i) => letter !== icuLetters[i]).length;
process.stderr.write(`${letters.length} entries, ${Object.keys(Reviewed).length} reviewed, ${changed} differ from ICU\n`);

let out = `// Generated by tools/gen_pinyin_level2_table.mjs from ICU's and a pinyin
// dictionary's readings, reviewed where they disagree; do not edit. One letter
// per second-level GB2312 character, area 56 position 1 first; "[" marks the
// radicals.

#include "shared/pinyin.h"

namespace common {

const char PinyinLevel2Letters[PinyinLevel2Count + 1] =
`;
for (let row = 0; row < letters.length; row += 94)
    out += `    // area ${56 + row / 94}\n    "${letters.slice(row, row + 94)}"\n`;
out += '    ;\n\n} // namespace common\n';
process.stdout.write(out);
