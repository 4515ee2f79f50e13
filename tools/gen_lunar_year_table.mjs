// Writes client/common/lunar_year_table.cpp: the packed lunar years that
// begin in the Gregorian years 1901 to 2099, computed from the new moons and
// the principal solar terms, and checked day by day against a second,
// table-based source so that nobody has to type or check 199 hexadecimal
// numbers.
//
// The calendar's rules, reckoned in Beijing time (UTC+8; before 1929 the
// calendar was reckoned in Beijing's local mean time, 116°25' east, UTC+7:45:40):
// - a month begins on the day of a new moon;
// - the month that holds the winter solstice is the eleventh;
// - when thirteen months begin between one eleventh month and the next, the
//   first of them (after the eleventh) that holds no principal term (a solar
//   longitude that is a multiple of 30 degrees) is a leap month and takes the
//   number of the month before it.
// New moons and solar longitudes come from the npm package astronomy-engine
// (VSOP87 and a lunar theory, good to seconds in this period), which is why a
// new moon minutes from midnight lands on the right day.
//
// The check compares every day from 1901-02-19 to 2099-12-31 with the npm
// package solarlunar (a table of lunar years); a day on which they disagree
// stops the generator. The two months in which the almanac of the time
// differs from the computation are listed under PublishedMonthStarts.
//
// Run from the repository root:
//   npm install --prefix tools
//   node tools/gen_lunar_year_table.mjs > client/common/lunar_year_table.cpp
//
// Entry layout (24 bits): leap month in bits 23-20 (0 none), the lengths of
// month slots 1 to 13 in bits 19-7 (1 = 30 days), the Gregorian month of the
// lunar New Year in bits 6-5 and its day in bits 4-0.

import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const Astronomy = require('astronomy-engine');
const solarlunarModule = require('solarlunar');
const solarlunar = solarlunarModule.default || solarlunarModule;

const FirstYear = 1901;
const LastYear = 2099;
const DayMs = 86400000;
const BeijingOffsetMs = 8 * 3600000;
const LocalMeanOffsetMs = (7 * 3600 + 45 * 60 + 40) * 1000;
const StandardTimeSince = Date.UTC(1929, 0, 1);

// Months whose first day the published calendar of the time put on the
// other side of midnight from the computation: a new moon within minutes of
// midnight, reckoned with the less exact methods of the day. A lunar date of
// those years is what the almanac said, so these months begin where the
// published calendar (and the table-based source) begins them. Keyed by the
// computed first day; the value is the published one.
const PublishedMonthStarts = {
    '1906-04-23': ['1906-04-24', 'new moon 23:52:45 local mean time, Qing almanac'],
    '1933-07-23': ['1933-07-22', 'new moon 00:03:43 UTC+8'],
};

function fail(message) {
    process.stderr.write(message + '\n');
    process.exit(1);
}

// Days since 1970-01-01 of the Beijing calendar day that holds the instant.
function beijingOffset(astroTime) {
    return astroTime.date.getTime() < StandardTimeSince ? LocalMeanOffsetMs : BeijingOffsetMs;
}

function beijingDay(astroTime) {
    return Math.floor((astroTime.date.getTime() + beijingOffset(astroTime)) / DayMs);
}

function dayText(day) {
    return new Date(day * DayMs).toISOString().slice(0, 10);
}

function instantText(astroTime) {
    const offset = beijingOffset(astroTime);
    return new Date(astroTime.date.getTime() + offset).toISOString().slice(0, 19).replace('T', ' ') +
           (offset === BeijingOffsetMs ? ' UTC+8' : ' local mean time');
}

function gregorian(day) {
    const date = new Date(day * DayMs);
    return { year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate() };
}

// Every new moon from late 1899 to early 2101.
const start = new Date(Date.UTC(1899, 9, 1));
const end = new Date(Date.UTC(2102, 3, 1));
const newMoons = [];
for (let t = Astronomy.SearchMoonPhase(0, start, 40); t.date < end; t = Astronomy.SearchMoonPhase(0, t.AddDays(1), 40))
    newMoons.push(t);
const monthStarts = newMoons.map(beijingDay);
for (const [computed, [published]] of Object.entries(PublishedMonthStarts)) {
    const index = monthStarts.findIndex((day) => dayText(day) === computed);
    if (index < 0)
        fail(`no month begins on ${computed}`);
    monthStarts[index] = Date.parse(published) / DayMs;
}

// Every principal term in the same span, as Beijing days with their longitude.
const terms = [];
for (let year = 1899; year <= 2101; ++year)
    for (let longitude = 0; longitude < 360; longitude += 30) {
        const t = Astronomy.SearchSunLongitude(longitude, new Date(Date.UTC(year, 0, 1)), 366);
        if (t && t.date.getUTCFullYear() === year)
            terms.push({ day: beijingDay(t), longitude });
    }
terms.sort((a, b) => a.day - b.day);

function monthIndexOf(day) {
    let index = monthStarts.findIndex((first, i) => first <= day && day < monthStarts[i + 1]);
    if (index < 0)
        fail(`no month holds ${dayText(day)}`);
    return index;
}

function holdsPrincipalTerm(index) {
    return terms.some((term) => monthStarts[index] <= term.day && term.day < monthStarts[index + 1]);
}

// Number each month from one eleventh month to the next.
const months = []; // { index, number, leap }
const solstices = terms.filter((term) => term.longitude === 270).map((term) => term.day);
for (let k = 0; k + 1 < solstices.length; ++k) {
    const from = monthIndexOf(solstices[k]);
    const to = monthIndexOf(solstices[k + 1]);
    const count = to - from;
    if (count !== 12 && count !== 13)
        fail(`${count} months after the solstice of ${dayText(solstices[k])}`);
    let leapIndex = -1;
    if (count === 13) {
        for (let i = from + 1; i < to && leapIndex < 0; ++i)
            if (!holdsPrincipalTerm(i))
                leapIndex = i;
        if (leapIndex < 0)
            fail(`no month without a principal term after ${dayText(solstices[k])}`);
    }
    let number = 11;
    for (let i = from; i < to; ++i) {
        const leap = i === leapIndex;
        if (i > from && !leap)
            number = number % 12 + 1;
        months.push({ index: i, number, leap });
    }
}

// The lunar date of a Beijing day from the computed months.
const firstMonthDay = monthStarts[months[0].index];
function computedLunar(day) {
    const index = monthIndexOf(day);
    const month = months.find((m) => m.index === index);
    if (!month || day < firstMonthDay)
        fail(`no numbered month holds ${dayText(day)}`);
    return { month: month.number, leap: month.leap, day: day - monthStarts[index] + 1 };
}

// Pack the years.
const entries = [];
for (let year = FirstYear; year <= LastYear; ++year) {
    const first = months.findIndex((m) => m.number === 1 && !m.leap && gregorian(monthStarts[m.index]).year === year);
    if (first < 0)
        fail(`no New Year in ${year}`);
    const next = months.findIndex((m, i) => i > first && m.number === 1 && !m.leap);
    const slots = months.slice(first, next);
    if (slots.length !== 12 && slots.length !== 13)
        fail(`${slots.length} months in the lunar year of ${year}`);
    const leapSlot = slots.findIndex((m) => m.leap);
    let entry = leapSlot >= 0 ? slots[leapSlot].number << 20 : 0;
    slots.forEach((m, i) => {
        const length = monthStarts[m.index + 1] - monthStarts[m.index];
        if (length !== 29 && length !== 30)
            fail(`a month of ${length} days in ${year}`);
        if (length === 30)
            entry |= 1 << (19 - i);
    });
    const newYear = gregorian(monthStarts[slots[0].index]);
    if (newYear.month > 2)
        fail(`New Year of ${year} in month ${newYear.month}`);
    entry |= (newYear.month << 5) | newYear.day;
    entries.push(entry);
}

// The check against the table-based source, day by day.
const disagreements = new Map(); // month key -> list of days
const firstDay = Date.UTC(FirstYear, 1, 19) / DayMs;
const lastDay = Date.UTC(LastYear, 11, 31) / DayMs;
for (let day = firstDay; day <= lastDay; ++day) {
    const ours = computedLunar(day);
    const g = gregorian(day);
    const theirs = solarlunar.solar2lunar(g.year, g.month, g.day);
    if (theirs.lMonth === ours.month && theirs.lDay === ours.day && Boolean(theirs.isLeap) === ours.leap)
        continue;
    const index = monthIndexOf(day);
    const key = dayText(monthStarts[index]).slice(0, 7);
    if (!disagreements.has(key))
        disagreements.set(key, { index, days: [] });
    disagreements.get(key).days.push(
        `${dayText(day)}: computed ${ours.leap ? '闰' : ''}${ours.month}-${ours.day}, table ${theirs.isLeap ? '闰' : ''}${theirs.lMonth}-${theirs.lDay}`);
}
for (const [key, { index, days }] of disagreements)
    process.stderr.write(`${key}: new moon ${instantText(newMoons[index])}, next ${instantText(newMoons[index + 1])}, ` +
                         `${days.length} days, first ${days[0]}\n`);
if (disagreements.size)
    fail(`${disagreements.size} months disagree with the table-based source`);

let out = `// Generated by tools/gen_lunar_year_table.mjs from computed new moons and
// solar terms in Beijing time, checked against a second table; do not edit.
// One entry per lunar year beginning in the Gregorian years ${FirstYear} to ${LastYear}.

#include "client/common/lunar_date.h"

namespace common {

const std::array<std::uint32_t, LunarYearCount> LunarYearTable{
`;
entries.forEach((entry, i) => {
    out += `    0x${entry.toString(16).toUpperCase().padStart(6, '0')}, // ${FirstYear + i}\n`;
});
out += '};\n\n} // namespace common\n';
process.stdout.write(out);
