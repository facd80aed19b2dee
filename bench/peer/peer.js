#!/usr/bin/env node
// The end-to-end benchmark's peer: the capture that bench/e2e/site.qxt
// describes, written the way one would with a scripted headless Chromium.
// It opens page 1, reads every card's fields with CSS selectors, clicks the
// "Next" link and waits for the new page to load, until there is no next
// link; then writes the rows as harvexa writes its CSV (UTF-8 with BOM, every
// field quoted, CR LF), sorted by name.
//
//     node peer.js PAGE1 OUTPUT.csv [CHROMIUM]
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

async function main() {
    const [page1, output, executable = '/usr/bin/chromium'] = process.argv.slice(2);
    if (!page1 || !output) {
        console.error('usage: node peer.js PAGE1 OUTPUT.csv [CHROMIUM]');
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
    try {
        const page = await browser.newPage();
        await page.goto(startAddress(page1), { waitUntil: 'load' });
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

            const next = await page.$('p.pager a.next');
            if (!next)
                break;
            await Promise.all([page.waitForEvent('load'), next.click()]);
        }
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
