#!/usr/bin/env node
// The end-to-end benchmark's peer: the capture that bench/e2e/site.qxt
// describes, written the way one would with a scripted headless Chromium.
// It opens page 1, reads every card's fields with CSS selectors, clicks the
// "Next" link and waits for the new page to load, until there is no next
// link; then writes the rows as harvexa writes its CSV (UTF-8 with BOM, every
// field quoted, CR LF), sorted by name.
//
//     node peer.js PAGE1 OUTPUT.csv [CHROMIUM]
//     node peer.js --list LIST --jobs N --max-pages M OUTPUT.csv
//     node peer.js --details --jobs N PAGE1 OUTPUT.csv
//
// With --list it runs every start address of LIST (one a line) the same way,
// N browser pages at once in one browser, at most M pages from each address,
// as harvexa --urls LIST --jobs N --max-pages M does.
//
// With --details it reads a directory whose cards link to their own pages
// (bench/e2e/details): every list page's cards, then their detail pages, N
// browser pages at a time, then the next list page, as harvexa --per-host N
// does with bench/e2e/details.qxt.
//
// Chromium is Debian's (/usr/bin/chromium) unless named; Playwright's own
// browser downloads are not used.

'use strict';

const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { chromium } = require('playwright-core');

const LAUNCH_ARGS = [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function startAddress(text) {
    return /^[a-z]+:\/\//i.test(text) ? text : pathToFileURL(path.resolve(text)).href;
}

// One card's fields, shaped like harvexa's columns: the city line gives the
// zip and the city; e-mail and web address are pulled out of their text.
function toRow(card) {
    const city = /^(\d{4})\s+(.*)$/.exec(card.city) || ['', '', card.city];
    const mail = /[\w.+-]+@[\w-]+(\.[\w-]+)+/.exec(card.mail);
    const web = /https?:\/\/\S+/i.exec(card.web);
    return [card.name, card.street, city[1], city[2], card.phone, mail ? mail[0] : '', web ? web[0] : ''];
}

function csv(rows) {
    const quote = (value) => '"' + value.replace(/"/g, '""') + '"';
    return '\uFEFF' + rows.map((row) => row.map(quote).join(',') + '\r\n').join('');
}

// Captures one chain of result pages from `start`: every card of each page,
// then the "Next" link, until there is none or `maxPages` are read.
async function captureChain(page, start, maxPages, rows) {
    let pages = 0;
    await page.goto(startAddress(start), { waitUntil: 'load' });
    for (;;) {
        const cards = await page.$$eval('.card', (elements) => elements.map((card) => {
            const text = (selector) => (card.querySelector(selector)?.innerText ?? '').trim();
            return {
                name: text('h3.name'), street: text('p.street'), city: text('p.city'),
                phone: text('p.phone'), mail: text('p.mail'), web: text('p.web'),
            };
        }));
        for (const card of cards)
            rows.push(toRow(card));
        ++pages;
        console.error(`Page ${pages}: ${page.url()}: ${cards.length} records`);
        if (maxPages > 0 && pages >= maxPages)
            break;

        const next = await page.$('p.pager a.next');
        if (!next)
            break;
        await Promise.all([page.waitForEvent('load'), next.click()]);
    }
    return pages;
}

// A chain of list pages whose cards each link to a detail page: the card's
// name and town, then its detail page's mail and hours, in `pool` pages.
async function captureDetailChain(list, pool, start, rows) {
    let pages = 0;
    await list.goto(startAddress(start), { waitUntil: 'load' });
    for (;;) {
        const cards = await list.$$eval('.card', (elements) => elements.map((card) => ({
            name: (card.querySelector('h3.name')?.innerText ?? '').trim(),
            town: (card.querySelector('p.town')?.innerText ?? '').trim(),
            href: card.querySelector('a.more')?.href ?? '',
        })));
        let next = 0;
        const found = new Array(cards.length);
        await Promise.all(pool.map(async (page) => {
            while (next < cards.length) {
                const i = next++;
                await page.goto(cards[i].href, { waitUntil: 'load' });
                found[i] = await page.evaluate(() => ({
                    mail: (document.querySelector('p.mail')?.innerText ?? '').trim(),
                    hours: (document.querySelector('p.hours')?.innerText ?? '').trim(),
                }));
            }
        }));
        cards.forEach((card, i) => rows.push([card.name, card.town, found[i].mail, found[i].hours]));
        ++pages;
        console.error(`Page ${pages}: ${list.url()}: ${cards.length} records, ${cards.length} detail pages`);
        const link = await list.$('p.pager a.next');
        if (!link)
            break;
        await Promise.all([list.waitForEvent('load'), link.click()]);
    }
    return pages;
}

function parseArguments(args) {
    const options = { list: null, jobs: 1, maxPages: 0, details: false, positional: [] };
    for (let i = 0; i < args.length; ++i) {
        if (args[i] === '--list') options.list = args[++i];
        else if (args[i] === '--details') options.details = true;
        else if (args[i] === '--jobs') options.jobs = Number(args[++i]);
        else if (args[i] === '--max-pages') options.maxPages = Number(args[++i]);
        else options.positional.push(args[i]);
    }
    return options;
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const starts = options.list
        ? fs.readFileSync(options.list, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l)
        : [options.positional.shift()];
    const [output, executable = '/usr/bin/chromium'] = options.positional;
    if (!starts[0] || !output) {
        console.error('usage: node peer.js PAGE1 OUTPUT.csv [CHROMIUM]\n'
                      + '       node peer.js --list LIST --jobs N --max-pages M OUTPUT.csv [CHROMIUM]');
        process.exit(2);
    }

    const browser = await chromium.launch({
        executablePath: executable,
        headless: true,
        chromiumSandbox: false,
        args: LAUNCH_ARGS,
    });
    const rows = [];
    let pages = 0;
    let next = 0;
    try {
        if (options.details) {
            const list = await browser.newPage();
            const pool = await Promise.all(Array.from({ length: Math.max(1, options.jobs) }, () => browser.newPage()));
            pages = await captureDetailChain(list, pool, starts[0], rows);
            next = starts.length;
        }
        // N workers, each with a page of its own, take the next start address.
        const worker = async () => {
            const page = await browser.newPage();
            while (next < starts.length) {
                const start = starts[next++];
                pages += await captureChain(page, start, options.maxPages, rows);
            }
            await page.close();
        };
        await Promise.all(Array.from({ length: Math.max(1, options.jobs) }, worker));
    } finally {
        await browser.close();
    }

    rows.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
    fs.writeFileSync(output, csv(rows));
    console.error(`Wrote ${rows.length} rows from ${pages} pages to ${output}.`);
}

main().catch((error) => {
    console.error(`Stopped: ${error.message}`);
    process.exit(1);
});
